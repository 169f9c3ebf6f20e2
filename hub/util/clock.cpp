/*
 * Reads the wall clock as Unix time and formats such times as UTC text; the clock can be set back,
 * so successive readings need not rise.
 */
#include "hub/util/clock.h"

#include <chrono>
#include <ctime>

namespace brightfield::hub {

int64_t unixMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t unixSeconds() { return unixMillis() / 1000; }

std::string rfc3339(int64_t seconds) {
    std::time_t t = std::time_t(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace brightfield::hub
