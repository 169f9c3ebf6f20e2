#pragma once
// Times as ISO 8601 text in UTC with milliseconds ("2026-12-24T14:03:05.123Z"), for log files.
#include <chrono>
#include <string>

namespace platform {

std::string isoUtcTime(std::chrono::system_clock::time_point when);
inline std::string isoUtcNow() { return isoUtcTime(std::chrono::system_clock::now()); }

}  // namespace platform
