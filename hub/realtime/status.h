#pragma once
// Status presences and status follows, as the real server keeps them: a socket may set a status
// text for its user, and a socket that follows a user hears whenever one of that user's sockets
// sets, changes or drops its status. Every socket follows its own user from the start.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hub/realtime/channels.h"

namespace brightfield::hub {

struct StatusPresence {
    std::string userId, sessionId, username, status;
};

class StatusRegistry {
public:
    // The most users one socket follows (its own included); follows past it are left out.
    static constexpr size_t kMaxFollows = 1024;

    // A change of one socket's status, to tell every follower of its user.
    struct Change {
        std::optional<StatusPresence> joined, left;  // left: the status it had before
        std::vector<std::shared_ptr<ChannelMember>> followers;
    };

    // A socket opens: it follows its own user.
    void connect(const std::string& sessionId, const std::string& userId,
                 std::weak_ptr<ChannelMember> socket);
    // A socket closes: its status goes (the change to tell) and so do its follows.
    Change disconnect(const std::string& sessionId, const std::string& userId);

    // Sets the socket's status, or drops it when `status` is nothing.
    Change update(const std::string& sessionId, const std::string& userId, const std::string& username,
                  const std::optional<std::string>& status);
    // Follows the users; returns the status presences they have now.
    std::vector<StatusPresence> follow(const std::string& sessionId, const std::set<std::string>& userIds);
    void unfollow(const std::string& sessionId, const std::vector<std::string>& userIds);

private:
    std::vector<std::shared_ptr<ChannelMember>> followersOf(const std::string& userId) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::weak_ptr<ChannelMember>> sockets_;             // session -> socket
    std::map<std::string, std::map<std::string, StatusPresence>> presences_;  // user -> session -> status
    std::map<std::string, std::set<std::string>> followers_;                  // user -> sessions
    std::map<std::string, std::set<std::string>> follows_;                    // session -> users
};

}  // namespace brightfield::hub
