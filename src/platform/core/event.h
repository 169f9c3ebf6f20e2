#pragma once
// Event<Args...>: a list of listeners called in the order they were added. A listener added
// with an owner is skipped (and dropped) once its owner has been destroyed.
#include <functional>
#include <utility>
#include <vector>

#include "platform/core/object.h"

namespace platform {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    int add(Listener fn) { return add(0, std::move(fn)); }
    int add(const Object& owner, Listener fn) { return add(owner.id(), std::move(fn)); }
    void remove(int token) {
        for (auto& l : listeners_)
            if (l.token == token) l.fn = nullptr;
    }
    void clear() { listeners_.clear(); }
    size_t size() const { return listeners_.size(); }

    void invoke(Args... args) {
        // Listeners added while invoking run next time.
        size_t n = listeners_.size();
        for (size_t i = 0; i < n && i < listeners_.size(); ++i) {
            if (listeners_[i].owner && !Object::find(listeners_[i].owner)) listeners_[i].fn = nullptr;
            if (auto fn = listeners_[i].fn) fn(args...);
        }
        std::erase_if(listeners_, [](const Entry& e) { return !e.fn; });
    }

private:
    struct Entry {
        int token;
        ObjectId owner;
        Listener fn;
    };
    int add(ObjectId owner, Listener fn) {
        listeners_.push_back({++last_, owner, std::move(fn)});
        return last_;
    }
    std::vector<Entry> listeners_;
    int last_ = 0;
};

}  // namespace platform
