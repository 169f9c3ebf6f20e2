/*
 * Resets the static Session fields for the next player and then runs the registered hooks. The
 * short StartNewVisit supplies the clock, device tag and running time; the long one does the work
 * with whatever values it is given.
 */
#include "model/new_visit.h"

#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "model/session.h"
#include "platform/base/log.h"

namespace Brightfield {

namespace {

// A local static is built on first use, so hooks can be added even during static initialization.
std::vector<std::function<void()>>& newVisitHooks() {
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

}  // namespace

void AddNewVisitHook(std::function<void()> hook) { newVisitHooks().push_back(std::move(hook)); }

std::string FormatUserID(std::chrono::system_clock::time_point utc, const std::string& deviceId) {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(utc.time_since_epoch()).count();
    auto secs = static_cast<std::time_t>(ms / 1000);
    auto millis = static_cast<int>(ms % 1000);
    // One millisecond before 1970 gives secs 0 and millis -1, which becomes 999 and second -1:
    // 23:59:59.999 on 31 December 1969.
    if (millis < 0) {  // before 1970: floor to the second below
        millis += 1000;
        secs -= 1;
    }
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return std::string(buf) + "|" + deviceId;
}

void StartNewVisit(const std::string& userId, float realtimeNow) {
    Session::ClearVisit();
    Session::HasPlayedBefore = false;
    Session::UserID = userId;
    Session::MultiplayerSessionsTaken = 0;
    Session::SoloSessionsTaken = 0;
    Session::StoryChosen = 0;
    Session::RatingsGiven = {};
    Session::AnswersTaken = {};
    Session::TimeStartedPlaying = realtimeNow;
    platform::log(Session::UserID);
    // Last, so hooks see the new id and zeroed counters. A hook must not add another, as growing
    // the vector would break this loop.
    for (const auto& hook : newVisitHooks()) hook();
}

}  // namespace Brightfield

#include "platform/core/time.h"
#include "platform/io/device.h"

void Brightfield::StartNewVisit() {
    StartNewVisit(FormatUserID(std::chrono::system_clock::now(), platform::Device::tag()),
                  static_cast<float>(platform::Time::realtimeSinceStartup()));
}
