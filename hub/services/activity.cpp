/*
 * Keeps two capped maps and two time queues in memory, all under one mutex. Requests are recorded
 * by client address and analytics posts by tablet tag; the tablet entry stores the address, which
 * is what joins the two when the console asks for a list. Refusals are kept as bare times and
 * counted over a sliding window.
 */
#include "hub/services/activity.h"

#include <algorithm>

namespace brightfield::hub {
namespace {

// Stops at the first time that is recent enough, so it relies on times being appended in roughly
// rising order.
void forgetOlder(std::deque<int64_t>& times, int64_t before) {
    while (!times.empty() && times.front() < before) times.pop_front();
}

// Keeps a map below `limit` entries by dropping the one seen longest ago.
template <typename Map, typename Time>
void bound(Map& map, size_t limit, Time timeOf) {
    // Callers run this just before inserting a new key, so dropping one entry is enough to keep
    // the map at `limit` or less.
    if (map.size() < limit) return;
    auto oldest = std::min_element(map.begin(), map.end(), [&](const auto& a, const auto& b) {
        return timeOf(a.second) < timeOf(b.second);
    });
    map.erase(oldest);
}

}  // namespace

// Splits at the last bar: "2024-05-01 10:00:00.000|AB" gives "AB". The result points into the
// caller's text and lives no longer than it.
std::string_view tabletTagOf(std::string_view visitId) {
    size_t bar = visitId.rfind('|');
    return bar == std::string_view::npos ? std::string_view() : visitId.substr(bar + 1);
}

void RecentActivity::call(const std::string& address, std::string_view what, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    auto it = calls_.find(address);
    if (it == calls_.end()) {
        bound(calls_, kMaxAddresses, [](const Call& c) { return c.time; });
        it = calls_.emplace(address, Call{}).first;
    }
    it->second.what.assign(what.substr(0, 80));
    it->second.time = nowMs;
}

void RecentActivity::analyticsPosted(std::string_view visitId, const std::string& address, int64_t nowMs) {
    std::string_view tag = tabletTagOf(visitId);
    // A visit id without a tag can't be tied to a tablet, and the length cap bounds the memory a
    // key can take.
    if (tag.empty() || tag.size() > 64) return;
    std::lock_guard lock(mutex_);
    auto it = tablets_.find(std::string(tag));
    if (it == tablets_.end()) {
        bound(tablets_, kMaxAddresses, [](const Tablet& t) { return t.lastSeen; });
        it = tablets_.emplace(std::string(tag), Tablet{}).first;
    }
    // A tablet that changes address keeps one entry, now pointing to the new address.
    it->second = Tablet{address, nowMs};
}

void RecentActivity::refused(Refused what, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    auto& times = what == Refused::Upload ? refusedUploads_ : refusedPosts_;
    forgetOlder(times, nowMs - kRefusalWindowMs);
    times.push_back(nowMs);
}

std::vector<TabletSeen> RecentActivity::tabletsSince(int64_t sinceMs) const {
    std::vector<TabletSeen> seen;
    std::lock_guard lock(mutex_);
    for (const auto& [tag, t] : tablets_) {
        if (t.lastSeen < sinceMs) continue;
        TabletSeen s{tag, t.lastSeen, {}, 0};
        // Calls are evicted separately from tablets, so the address may be gone; the call text
        // then stays empty and its time 0. Tablets sharing an address show the same last call.
        if (auto c = calls_.find(t.address); c != calls_.end()) {
            s.lastCall = c->second.what;
            s.lastCallTime = c->second.time;
        }
        seen.push_back(std::move(s));
    }
    std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.lastSeen > b.lastSeen; });
    return seen;
}

size_t RecentActivity::refusedInLastHour(Refused what, int64_t nowMs) const {
    std::lock_guard lock(mutex_);
    const auto& times = what == Refused::Upload ? refusedUploads_ : refusedPosts_;
    // Old times are dropped only when another refusal arrives, so the window is checked again
    // here.
    return size_t(
        std::count_if(times.begin(), times.end(), [&](int64_t t) { return t >= nowMs - kRefusalWindowMs; }));
}

}  // namespace brightfield::hub
