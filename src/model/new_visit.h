#pragma once
// The start of a new player's visit, done by the start and attract screens: a new visit
// identifier, empty counters, and nothing left of the last visitor's pictures, links, uploads
// or partner; the avatar choices and the language stay.
#include <chrono>
#include <functional>
#include <string>

namespace Brightfield {

// "yyyy-MM-dd HH:mm:ss.fff" of `utc` (24-hour clock, milliseconds), "|", the device part: the
// tablet's tag (platform::Device::tag()), never the device id itself, which signs the tablet in.
std::string FormatUserID(std::chrono::system_clock::time_point utc, const std::string& deviceId);

// Clears the last visit (Session::ClearVisit), resets the counters, sets UserID and
// TimeStartedPlaying, and logs the id.
void StartNewVisit(const std::string& userId, float realtimeNow);

// The same with the current UTC time, the tablet's tag and real time.
void StartNewVisit();

// Adds a hook that runs at the end of every StartNewVisit, in the order added: the services
// that keep something of the last player (its partner announcement) let it go there.
void AddNewVisitHook(std::function<void()> hook);

}  // namespace Brightfield
