#pragma once
// A fixed number of slots for open connections. Each accepted connection holds one for as long
// as it lives, HTTP or realtime; when every slot is taken the listener stops accepting (new
// connections wait in the kernel's queue) and is called back as soon as one frees.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace brightfield::hub {

class ConnectionSlots {
public:
    explicit ConnectionSlots(size_t capacity);

    // A slot, released when the last copy goes; nullptr when all are taken, and then `onFree` is
    // called once, on the thread that releases the next one.
    std::shared_ptr<void> take(std::function<void()> onFree);
    // Forgets the waiting callback and calls none later (the listener is closing).
    void stop();
    size_t capacity() const { return state_->capacity; }
    size_t inUse() const;

private:
    struct State {
        size_t capacity = 0, used = 0;
        bool stopped = false;
        std::function<void()> waiting;
        mutable std::mutex mutex;
        void release();
    };
    std::shared_ptr<State> state_;
};

}  // namespace brightfield::hub
