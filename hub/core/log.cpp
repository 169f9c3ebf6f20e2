/*
 * Passes each line to the chosen sink or to stderr, under one mutex.
 */
#include "hub/core/log.h"

#include <cstdio>
#include <mutex>

namespace brightfield::hub {
namespace {

// Created on first use, so logging works even while other globals are being constructed.
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

LogSink& sink() {
    static LogSink s;
    return s;
}

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warn:
            return "warn";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

}  // namespace

void Log::setSink(LogSink s) {
    std::lock_guard lock(sinkMutex());
    sink() = std::move(s);
}

void Log::write(LogLevel level, std::string_view line) {
    // Held while the sink runs: a sink that logs would lock this mutex twice.
    std::lock_guard lock(sinkMutex());
    if (sink()) {
        sink()(level, line);
        return;
    }
    if (level == LogLevel::Debug) return;
    // A string_view need not end in a null, hence the explicit length.
    std::fprintf(stderr, "hub %s: %.*s\n", levelName(level), int(line.size()), line.data());
}

}  // namespace brightfield::hub
