#include "hub/net/connection_slots.h"

namespace brightfield::hub {

ConnectionSlots::ConnectionSlots(size_t capacity) : state_(std::make_shared<State>()) {
    state_->capacity = capacity;
}

std::shared_ptr<void> ConnectionSlots::take(std::function<void()> onFree) {
    std::lock_guard lock(state_->mutex);
    if (state_->used >= state_->capacity) {
        if (!state_->stopped) state_->waiting = std::move(onFree);
        return nullptr;
    }
    ++state_->used;
    // The slot keeps the state alive, so it may outlive this object; it points at the state
    // only so as not to read as empty.
    return std::shared_ptr<void>(state_.get(), [state = state_](void*) { state->release(); });
}

void ConnectionSlots::State::release() {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex);
        --used;
        wake.swap(waiting);
    }
    if (wake) wake();
}

void ConnectionSlots::stop() {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    state_->waiting = nullptr;
}

size_t ConnectionSlots::inUse() const {
    std::lock_guard lock(state_->mutex);
    return state_->used;
}

}  // namespace brightfield::hub
