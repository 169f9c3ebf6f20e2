#pragma once
// Ref<T>: a weak handle to a game object or component. It reads as empty (nullptr, false)
// once its target has been destroyed, so holders never see a freed object.
#include <type_traits>

#include "platform/core/object.h"

namespace platform {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : id_(target ? static_cast<const Object*>(target)->id() : 0) {}
    Ref(T& target) : id_(static_cast<const Object&>(target).id()) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : id_(other.id()) {}

    // The target, or nullptr when it was destroyed or is not a T.
    T* get() const { return dynamic_cast<T*>(Object::find(id_)); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    ObjectId id() const { return id_; }
    void reset() { id_ = 0; }

    // Same target (by id; two empty handles are equal even if one pointed at a freed object).
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return !a; }

    // Casts to another type of the same object (nullptr result when it is not one).
    template <class U>
    Ref<U> as() const {
        return Ref<U>(dynamic_cast<U*>(get()));
    }

private:
    ObjectId id_ = 0;
};

}  // namespace platform
