/*
 * Judges from message times which senders still count as present. TimesFor turns the poll period
 * into two age limits, and IsDueForRefresh and IsStale hold AgeMs against them. A Roster keeps the
 * newest time of each sender; present only asks, while dropStale also removes, both by the same
 * limit.
 */
#include "screens/lobby/lobby_presence.h"

#include <algorithm>
#include <cmath>

namespace Brightfield::Lobby {

PresenceTimes TimesFor(float pollPeriodSeconds) {
    // A negative, infinite or NaN period counts as 0; 2.5 seconds gives 2500 ms below.
    const double period = std::isfinite(pollPeriodSeconds) ? std::max(0.0, double(pollPeriodSeconds)) : 0.0;
    PresenceTimes times;
    times.refreshAfterMs = static_cast<int64_t>(std::llround(period * 1000.0));
    times.staleAfterMs = times.refreshAfterMs * StaleAfterPolls;
    return times;
}

// A time ahead of this clock gives age 0, not a negative one.
int64_t AgeMs(int64_t createdMs, int64_t nowMs) { return createdMs >= nowMs ? 0 : nowMs - createdMs; }

bool IsStale(int64_t createdMs, int64_t nowMs, const PresenceTimes& times) {
    // An age exactly at the limit is not yet stale.
    return AgeMs(createdMs, nowMs) > times.staleAfterMs;
}

bool IsDueForRefresh(int64_t createdMs, int64_t nowMs, const PresenceTimes& times) {
    return AgeMs(createdMs, nowMs) >= times.refreshAfterMs;
}

void Roster::note(const std::string& sender, int64_t createdMs) {
    auto [it, added] = newest_.emplace(sender, createdMs);
    // Messages may be noted in any order; an older one never lowers the time.
    if (!added) it->second = std::max(it->second, createdMs);
}

std::optional<int64_t> Roster::newest(const std::string& sender) const {
    auto it = newest_.find(sender);
    if (it == newest_.end()) return std::nullopt;
    return it->second;
}

bool Roster::present(const std::string& sender, int64_t nowMs, const PresenceTimes& times) const {
    auto created = newest(sender);
    return created && !IsStale(*created, nowMs, times);
}

std::vector<std::string> Roster::dropStale(int64_t nowMs, const PresenceTimes& times) {
    std::vector<std::string> gone;
    for (auto it = newest_.begin(); it != newest_.end();) {
        if (IsStale(it->second, nowMs, times)) {
            gone.push_back(it->first);
            // erase returns the next entry, so only the other branch advances.
            it = newest_.erase(it);
        } else {
            ++it;
        }
    }
    return gone;
}

}  // namespace Brightfield::Lobby
