#pragma once
// Who is in the lobby's room, judged by the server's clock: the rules that keep a tablet that
// died or left out of the list of partners. Pure functions and a small record, no scene.
//
// Every "Info" has the server's creation time as its id (milliseconds), and every retrieve
// reply carries the server's time ("timestamp"); both come from one clock, so a device's own
// clock plays no part. A lobby sends its "Info" again (the new one, then the old one deleted)
// once a poll finds it a poll period old, so the "Info" of a live lobby is never much more
// than two poll periods old. A player whose newest "Info" is older than StaleAfterPolls poll
// periods has stopped refreshing it: it is no longer listed, and its entry goes.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Brightfield::Lobby {

inline constexpr int StaleAfterPolls = 3;

struct PresenceTimes {
    int64_t refreshAfterMs = 5000;  // the own "Info" is sent again from this age
    int64_t staleAfterMs = 15000;   // another player's newest "Info" past this age is stale
};
// The times for a lobby polling every `pollPeriodSeconds`.
PresenceTimes TimesFor(float pollPeriodSeconds);

// The age at `nowMs` of a message created at `createdMs`; 0 for one newer than `nowMs`.
int64_t AgeMs(int64_t createdMs, int64_t nowMs);
bool IsStale(int64_t createdMs, int64_t nowMs, const PresenceTimes& times);
bool IsDueForRefresh(int64_t createdMs, int64_t nowMs, const PresenceTimes& times);

// The newest "Info" time of each other player the lobby has read.
class Roster {
public:
    // An "Info" of `sender` created at `createdMs` was listed.
    void note(const std::string& sender, int64_t createdMs);
    // The creation time of the newest "Info" read of `sender`.
    std::optional<int64_t> newest(const std::string& sender) const;
    // True when `sender` has a newest "Info" that is not stale at `nowMs`.
    bool present(const std::string& sender, int64_t nowMs, const PresenceTimes& times) const;
    // Forgets and returns the players whose newest "Info" is stale at `nowMs`.
    std::vector<std::string> dropStale(int64_t nowMs, const PresenceTimes& times);

private:
    std::map<std::string, int64_t> newest_;
};

}  // namespace Brightfield::Lobby
