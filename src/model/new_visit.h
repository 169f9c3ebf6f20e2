#pragma once
// The start of a new player's visit, done by the start and attract screens: a new visit
// identifier and empty counters; the avatar choices and the language stay.
#include <chrono>
#include <functional>
#include <string>

namespace Brightfield {

// "yyyy-MM-dd HH:mm:ss.fff" of `utc` (24-hour clock, milliseconds), "|", the device id.
std::string FormatUserID(std::chrono::system_clock::time_point utc, const std::string& deviceId);

// Resets the visit's counters in Session, sets UserID and TimeStartedPlaying, and logs the id.
void StartNewVisit(const std::string& userId, float realtimeNow);

// The same with the current UTC time, the engine's device id and real time.
void StartNewVisit();

// Adds a hook that runs at the end of every StartNewVisit, in the order added: the services
// that keep something of the last player (its partner announcement) let it go there.
void AddNewVisitHook(std::function<void()> hook);

}  // namespace Brightfield
