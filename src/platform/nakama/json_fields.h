#pragma once
// Reaching into server JSON without exceptions.
#include "platform/io/json.h"

#include <string_view>

namespace platform::nakama {

// The member `key` of `object`, or nullptr when `object` is not an object or lacks it.
inline const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The member `key` when it is an object, else nullptr.
inline const Json* objectMember(const Json& object, std::string_view key) {
    const Json* m = member(object, key);
    return m && m->is_object() ? m : nullptr;
}

}  // namespace platform::nakama
