#pragma once
// The operator console's sign-ins: a random session id (the browser's cookie) kept in memory with
// its own random form token and an expiry, so that the page's actions prove they come from the
// console's own page and a closed laptop's session stops opening the visitor data.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brightfield::hub {

struct ConsoleSession {
    std::string id;       // the cookie's value: 32 letters and digits (about 190 bits)
    std::string token;    // sent back by the page with every action
    int64_t expires = 0;  // Unix milliseconds
};

class ConsoleSessions {
public:
    static constexpr int64_t kLifetimeMs = 12 * 3600 * 1000;  // one event day
    static constexpr size_t kMaxSessions = 256;               // the oldest goes first beyond this

    // A new session valid for kLifetimeMs from `nowMs`.
    ConsoleSession open(int64_t nowMs);
    // The session of this id when it has not expired (an expired one is forgotten).
    std::optional<ConsoleSession> find(std::string_view id, int64_t nowMs);
    void close(std::string_view id);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, ConsoleSession> sessions_;
};

}  // namespace brightfield::hub
