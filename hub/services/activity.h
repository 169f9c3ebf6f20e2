#pragma once
// What the hub has lately seen of the tablets, kept in memory for the operator console: the last
// call of every client address, which tablet (by the tag of its visit ids) posted from which
// address, and the uploads and analytics posts it refused in the last hour.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brightfield::hub {

struct TabletSeen {
    std::string tag;       // the tablet's keyed hash, from its visit ids
    int64_t lastSeen = 0;  // Unix milliseconds of its last analytics post
    std::string lastCall;  // the last request from its address ("POST /analytics")
    int64_t lastCallTime = 0;
};

class RecentActivity {
public:
    enum class Refused { Upload, Analytics };
    static constexpr int64_t kRefusalWindowMs = 3600 * 1000;
    static constexpr size_t kMaxAddresses = 1024;  // the event network's tablets, with room

    // A request from `address` ("GET /healthcheck").
    void call(const std::string& address, std::string_view what, int64_t nowMs);
    // An analytics post of the visit id `visitId` from `address`.
    void analyticsPosted(std::string_view visitId, const std::string& address, int64_t nowMs);
    void refused(Refused what, int64_t nowMs);

    // Tablets that posted since `sinceMs`, the latest first.
    std::vector<TabletSeen> tabletsSince(int64_t sinceMs) const;
    // Refusals in the hour before `nowMs`.
    size_t refusedInLastHour(Refused what, int64_t nowMs) const;

private:
    struct Call {
        std::string what;
        int64_t time = 0;
    };
    struct Tablet {
        std::string address;
        int64_t lastSeen = 0;
    };
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Call> calls_;      // by address
    std::unordered_map<std::string, Tablet> tablets_;  // by tag
    std::deque<int64_t> refusedUploads_, refusedPosts_;
};

// The tablet's tag of a visit id "yyyy-MM-dd HH:mm:ss.fff|TAG"; empty when it has none.
std::string_view tabletTagOf(std::string_view visitId);

}  // namespace brightfield::hub
