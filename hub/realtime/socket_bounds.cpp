/*
 * Counts open sockets per user by handing out tokens whose deleter gives the place back. The
 * deleter holds its own reference to the shared state, so a token may outlive the UserSockets it
 * came from.
 */
#include "hub/realtime/socket_bounds.h"

namespace brightfield::hub {

UserSockets::UserSockets(size_t perUser) : perUser_(perUser), state_(std::make_shared<State>()) {}

std::shared_ptr<void> UserSockets::take(const std::string& userId) {
    std::lock_guard lock(state_->mutex);
    size_t& open = state_->open[userId];
    if (open >= perUser_) return nullptr;
    ++open;
    // It points at the state only so as not to read as empty.
    return std::shared_ptr<void>(state_.get(), [state = state_, userId](void*) {
        std::lock_guard lock(state->mutex);
        auto it = state->open.find(userId);
        // With two sockets open the count goes to 1 and stays; the next release reaches 0 and
        // removes the user.
        if (it != state->open.end() && --it->second == 0) state->open.erase(it);
    });
}

size_t UserSockets::openOf(const std::string& userId) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->open.find(userId);
    return it == state_->open.end() ? 0 : it->second;
}

}  // namespace brightfield::hub
