/*
 * Hands out ids from a counter that starts at 1 and keeps a table of live objects by id:
 * construction adds an entry, destruction removes it, and a lookup for a destroyed object finds
 * nothing.
 */
#include "platform/core/object.h"

#include <unordered_map>

namespace platform {
namespace {
struct Registry {
    ObjectId next = 1;
    std::unordered_map<ObjectId, Object*> live;
};
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

Object::Object() : id_(registry().next++) { registry().live.emplace(id_, this); }

Object::~Object() { registry().live.erase(id_); }

Object* Object::find(ObjectId id) {
    if (id == 0) return nullptr;
    auto& live = registry().live;
    auto it = live.find(id);
    return it == live.end() ? nullptr : it->second;
}

size_t Object::liveCount() { return registry().live.size(); }

}  // namespace platform
