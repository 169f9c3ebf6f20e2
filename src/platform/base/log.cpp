/*
 * Keeps one process-wide log state behind a single mutex, which every Log method holds for its
 * whole body. A written line goes to the history first, then to stderr unless quiet, then to the
 * file if one is set.
 */
#include "platform/base/log.h"

#include <cstdio>
#include <fstream>
#include <memory>

#include "platform/base/iso_time.h"

namespace platform {
namespace {
struct LogState {
    std::mutex mutex;
    std::vector<std::string> history;
    std::unique_ptr<std::ofstream> file;
    bool quiet = false;
};
// Built on first use, so logging also works from other files' static initialisers.
LogState& state() {
    static LogState s;
    return s;
}
}  // namespace

void Log::write(std::string_view line) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.history.emplace_back(line);
    if (!s.quiet) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (s.file) {
        *s.file << isoUtcNow() << ' ' << line << '\n';
        // Flushed per line, so the lines already written survive a crash of the process.
        s.file->flush();
    }
}

void Log::setFile(const std::string& path) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The old file is closed before the new one opens; reopening the same path appends.
    s.file.reset();
    if (!path.empty()) s.file = std::make_unique<std::ofstream>(path, std::ios::app);
}

void Log::setQuiet(bool quiet) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.quiet = quiet;
}

bool Log::contains(std::string_view text) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    for (const auto& l : s.history)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// Returns a copy, which the caller can walk without the lock.
std::vector<std::string> Log::lines() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.history;
}

size_t Log::count() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.history.size();
}

void Log::clear() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.history.clear();
}

}  // namespace platform
