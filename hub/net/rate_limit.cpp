/*
 * Limits how often each sender may make each kind of request. A caller builds a key with
 * accountKey or addressKey, takes a token from the bucket set for that kind, and answers with one
 * of the 429 replies when take returns false. Buckets refill by elapsed time when used, so no
 * timer runs; each set has its own lock and map.
 */
#include "hub/net/rate_limit.h"

#include <algorithm>

#include "hub/core/api_error.h"

namespace brightfield::hub {
namespace {

// Buckets are dropped once full again (a full bucket is the same as none) when the map has
// doubled since the last pruning, so its size follows the senders of the last few seconds.
constexpr size_t kFirstPrune = 4096;

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TokenBuckets::TokenBuckets(Rate rate, std::function<double()> now)
    : rate_(rate), now_(now ? std::move(now) : steadySeconds), pruneAt_(kFirstPrune) {}

bool TokenBuckets::take(std::string_view key) {
    if (!rate_.limited()) return true;
    const double now = now_();
    std::lock_guard lock(mutex_);
    // An unknown sender starts with a full bucket, which is why dropping full ones in prune
    // changes no outcome.
    auto [it, added] = buckets_.try_emplace(std::string(key), Bucket{rate_.burst, now});
    Bucket& b = it->second;
    // With burst 10 and 2 per second, 3 tokens become 6 after 1.5 seconds. The clock is read
    // before the lock, so another thread may have stored a later time; the inner max keeps that
    // from taking tokens away.
    if (!added) b.tokens = std::min(rate_.burst, b.tokens + std::max(0.0, now - b.at) * rate_.perSecond);
    b.at = now;
    const bool allowed = b.tokens >= 1;
    if (allowed) b.tokens -= 1;
    if (buckets_.size() >= pruneAt_) prune(now);
    return allowed;
}

size_t TokenBuckets::size() const {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

// The caller must hold mutex_.
void TokenBuckets::prune(double now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        const Bucket& b = it->second;
        if (b.tokens + std::max(0.0, now - b.at) * rate_.perSecond >= rate_.burst) it = buckets_.erase(it);
        else ++it;
    }
    // With 3000 buckets left the next pruning comes at 6000; with 1000 it comes at 4096. Doubling
    // spreads the cost of the full scan over many calls.
    pruneAt_ = std::max(kFirstPrune, buckets_.size() * 2);
}

RateLimiter::RateLimiter(const RateLimits& limits, std::function<double()> now)
    : authentication(limits.authentication, now),
      rpc(limits.rpc, now),
      socket(limits.socket, now),
      upload(limits.upload, now),
      analytics(limits.analytics, now) {}

// The prefix keeps an account id from sharing a bucket with an address spelled the same.
std::string accountKey(std::string_view userId) { return "account " + std::string(userId); }

std::string addressKey(std::string_view ip) {
    boost::system::error_code ec;
    auto address = net::ip::make_address(std::string(ip), ec);
    if (!ec && address.is_v6() && !address.to_v6().is_v4_mapped()) {
        auto bytes = address.to_v6().to_bytes();
        // Clears the lower 64 bits, so hosts of one network share a key.
        std::fill(bytes.begin() + 8, bytes.end(), 0);
        return "address " + net::ip::address_v6(bytes).to_string() + "/64";
    }
    // An IPv4 client seen through an IPv6 socket gets the same key as over plain IPv4.
    if (!ec && address.is_v6())
        return "address " + net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).to_string();
    return "address " + std::string(ip);
}

Response tooManyRequests(const Request& req) {
    return apiErrorResponse(req, grpc::ResourceExhausted, kTooManyRequests);
}

Response rpcTooManyRequests(const Request& req) {
    return rpcErrorResponse(req, grpc::ResourceExhausted, kTooManyRequests);
}

}  // namespace brightfield::hub
