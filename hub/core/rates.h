#pragma once
// The request rates a hub allows: a token bucket per kind of request and per sender (an
// account, or a client address where no account exists yet), and their settings' text form.
#include <optional>
#include <string>
#include <string_view>

namespace brightfield::hub {

// Refills `perSecond` tokens a second up to `burst`; a request takes one. perSecond 0: unlimited.
struct Rate {
    double perSecond = 0;
    double burst = 0;
    bool limited() const { return perSecond > 0; }
};

// The defaults leave a busy event (50 tablets, a visit a minute each, a few dozen calls a visit,
// every tablet behind one address) far below each bound.
struct RateLimits {
    Rate authentication{10, 200};  // per client address: device and e-mail sign-in, bad refreshes;
                                   // per account: refreshes
    Rate rpc{10, 100};             // per account: RPC calls (REST and realtime)
    Rate socket{20, 200};          // per account: realtime socket messages
    Rate upload{5, 100};           // per client address: image uploads
    Rate analytics{10, 200};       // per client address: analytics records

    // Every rate off (benchmarks, and tests of other bounds).
    static RateLimits unlimited() { return {Rate{}, Rate{}, Rate{}, Rate{}, Rate{}}; }
};

// "RATE/BURST" (tokens a second and the bucket's size, e.g. "10/100") or "off"; nullopt when
// the text is neither.
std::optional<Rate> parseRate(std::string_view text);
// The rate of that name ("authentication", "rpc", "socket", "upload", "analytics"); null when
// there is none.
Rate* rateNamed(RateLimits& limits, std::string_view name);
inline constexpr const char* kRateNames = "authentication, rpc, socket, upload, analytics";

}  // namespace brightfield::hub
