/*
 * Opens, looks up and closes console sessions in one map, with the mutex held for each use of it.
 * Callers supply the time and receive copies, so a returned session stays usable after its entry
 * is erased.
 */
#include "hub/auth/console_sessions.h"

#include <algorithm>

#include "hub/util/random.h"

namespace brightfield::hub {

ConsoleSession ConsoleSessions::open(int64_t nowMs) {
    ConsoleSession s{randomAlphanumeric(32), randomAlphanumeric(32), nowMs + kLifetimeMs};
    std::lock_guard lock(mutex_);
    std::erase_if(sessions_, [&](const auto& entry) { return entry.second.expires <= nowMs; });
    // Expired entries are already gone, so a live session is dropped only when 256 remain. With
    // one fixed lifetime, the earliest expiry marks the oldest sign-in.
    if (sessions_.size() >= kMaxSessions) {
        auto oldest = std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
            return a.second.expires < b.second.expires;
        });
        sessions_.erase(oldest);
    }
    sessions_[s.id] = s;
    return s;
}

std::optional<ConsoleSession> ConsoleSessions::find(std::string_view id, int64_t nowMs) {
    if (id.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(std::string(id));
    if (it == sessions_.end()) return std::nullopt;
    if (it->second.expires <= nowMs) {
        sessions_.erase(it);
        return std::nullopt;
    }
    return it->second;
}

void ConsoleSessions::close(std::string_view id) {
    std::lock_guard lock(mutex_);
    sessions_.erase(std::string(id));
}

}  // namespace brightfield::hub
