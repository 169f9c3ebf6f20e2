/*
 * Splits a time point into whole seconds and milliseconds, then formats the seconds as a UTC
 * calendar date.
 */
#include "platform/base/iso_time.h"

#include <cstdio>
#include <ctime>

namespace platform {

std::string isoUtcTime(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    long long millis = ms % 1000;
    long long secs = ms / 1000;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 ms becomes second -1
    // and 999 ms.
    if (millis < 0) {
        millis += 1000;
        secs -= 1;
    }
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return text;
}

}  // namespace platform
