#pragma once
// The hub's log: one line per event, to a sink the embedding program chooses (stderr by default).
// Secrets (keys, tokens, passwords) are never passed here.
#include <functional>
#include <string>
#include <string_view>

namespace brightfield::hub {

enum class LogLevel { Debug, Info, Warn, Error };

using LogSink = std::function<void(LogLevel, std::string_view)>;

class Log {
public:
    // An empty sink restores the default (stderr, Info and above).
    static void setSink(LogSink sink);
    static void write(LogLevel level, std::string_view line);
};

inline void logInfo(std::string_view line) { Log::write(LogLevel::Info, line); }
inline void logWarn(std::string_view line) { Log::write(LogLevel::Warn, line); }
inline void logError(std::string_view line) { Log::write(LogLevel::Error, line); }
inline void logDebug(std::string_view line) { Log::write(LogLevel::Debug, line); }

}  // namespace brightfield::hub
