#pragma once
// Token buckets: one per sender for each kind of request the hub rates (hub/core/rates.h).
// Senders are accounts wherever a request carries one, so tablets sharing an address (a venue's
// NAT) are never held back by another client's flood; only requests without an account
// (sign-in, uploads, analytics records) count by client address. A sender refused gets 429.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "hub/core/rates.h"
#include "hub/net/types.h"

namespace brightfield::hub {

class TokenBuckets {
public:
    // `now`: seconds on a steady clock (the tests give their own).
    explicit TokenBuckets(Rate rate, std::function<double()> now = {});

    // Takes a token from the bucket of `key`; false when it is empty.
    bool take(std::string_view key);
    size_t size() const;

private:
    struct Bucket {
        double tokens;
        double at;
    };
    void prune(double now);

    Rate rate_;
    std::function<double()> now_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    size_t pruneAt_;
};

class RateLimiter {
public:
    explicit RateLimiter(const RateLimits& limits, std::function<double()> now = {});

    TokenBuckets authentication, rpc, socket, upload, analytics;
};

// The bucket key of an account, and of a client address (an IPv6 address by its /64 network,
// which one host may hold whole).
std::string accountKey(std::string_view userId);
std::string addressKey(std::string_view ip);

// 429 in the shapes of the real server: {"code": 8, "message"} (authentication and other
// endpoints) and {"error", "message", "code": 8} (RPC).
Response tooManyRequests(const Request& req);
Response rpcTooManyRequests(const Request& req);
inline constexpr std::string_view kTooManyRequests = "Too many requests";

}  // namespace brightfield::hub
