#pragma once
// The engine log: every line goes to stderr, to the log file when one is set (there each line
// starts with its UTC time, "2026-12-24T14:03:05.123Z "), and into an in-memory history that
// the scripted driver's `expect log` reads. Stderr and the history carry the bare line.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Log {
public:
    static void write(std::string_view line);
    static void setFile(const std::string& path);  // empty: no file
    static void setQuiet(bool quiet);              // true: no stderr (tests)
    static bool contains(std::string_view text);   // some line so far contains text
    static std::vector<std::string> lines();
    static size_t count();
    static void clear();  // history only
};

inline void log(std::string_view line) { Log::write(line); }

}  // namespace platform
