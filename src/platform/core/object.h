#pragma once
// Every game object and component is an Object with a unique id that is never reused.
// Ref<T> (ref.h) holds only the id, so a destroyed object is detected instead of dangling.
#include <cstddef>
#include <cstdint>

namespace platform {

using ObjectId = uint64_t;

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectId id() const { return id_; }

    // The live object with this id, or nullptr once it is destroyed (or for id 0).
    static Object* find(ObjectId id);
    static size_t liveCount();

private:
    ObjectId id_;
};

}  // namespace platform
