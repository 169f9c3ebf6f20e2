#pragma once
// Reading fields of server JSON without exceptions: a missing field or one of another
// type reads as the given fallback.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace platform::nakama {

using JsonValue = nlohmann::ordered_json;

inline const JsonValue* field(const JsonValue& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

inline std::string stringField(const JsonValue& object, const char* key,
                               const std::string& fallback = {}) {
    const JsonValue* v = field(object, key);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

inline bool boolField(const JsonValue& object, const char* key, bool fallback = false) {
    const JsonValue* v = field(object, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

inline int64_t intField(const JsonValue& object, const char* key, int64_t fallback = 0) {
    const JsonValue* v = field(object, key);
    if (v && v->is_number_integer()) return v->get<int64_t>();
    if (v && v->is_number_float()) return static_cast<int64_t>(v->get<double>());
    return fallback;
}

// Serialises without throwing: invalid UTF-8 in strings is replaced.
inline std::string dumpJson(const JsonValue& value) {
    return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

}  // namespace platform::nakama
