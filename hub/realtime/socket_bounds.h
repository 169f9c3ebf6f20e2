#pragma once
// What bounds one realtime socket: its place among the hub's open connections, its place among
// its user's sockets, and how many rooms it may be in. UserSockets counts each user's open
// sockets so that one user cannot hold more than a few.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace brightfield::hub {

class UserSockets {
public:
    explicit UserSockets(size_t perUser);

    // A place for one more socket of this user, given back when the last copy goes; nullptr
    // when the user holds perUser sockets already.
    std::shared_ptr<void> take(const std::string& userId);
    size_t perUser() const { return perUser_; }
    size_t openOf(const std::string& userId) const;

private:
    struct State {
        std::mutex mutex;
        std::map<std::string, size_t> open;  // users with at least one socket
    };
    size_t perUser_;
    std::shared_ptr<State> state_;
};

struct SocketBounds {
    std::shared_ptr<void> connection;  // the connection's slot (hub/net/connection_slots.h)
    std::shared_ptr<void> user;        // from UserSockets::take; nullptr: the socket is refused
    size_t maxRooms = 16;
};

}  // namespace brightfield::hub
