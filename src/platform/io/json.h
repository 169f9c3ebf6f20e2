#pragma once
// The JSON object model: nlohmann's ordered_json, so objects keep the order in which keys
// were written (payloads go out in the order the protocol lists them).
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects accepted from outside. Copying, comparing and printing
// a value recurse once per level, so a deeper text (a hostile reply, a broken file) could
// exhaust the stack; the game's own documents stay below ten levels.
inline constexpr int kMaxJsonDepth = 128;

// Parses `text` as JSON of type J (Json, or nlohmann::json for files): a discarded value for
// text that is not JSON or is nested deeper than kMaxJsonDepth. Never throws.
template <typename J = Json>
J parseJsonBounded(std::string_view text, bool ignoreComments = false) {
    bool tooDeep = false;
    typename J::parser_callback_t bound = [&tooDeep](int depth, typename J::parse_event_t event, J&) {
        if ((event == J::parse_event_t::object_start || event == J::parse_event_t::array_start) &&
            depth >= kMaxJsonDepth)
            tooDeep = true;
        return !tooDeep;
    };
    J value = J::parse(text.begin(), text.end(), bound, /*allow_exceptions=*/false, ignoreComments);
    if (tooDeep) return J(J::value_t::discarded);
    return value;
}

// The parsed value, or nullopt for text that is not JSON or is nested deeper than
// kMaxJsonDepth. Never throws.
inline std::optional<Json> parseJson(std::string_view text) {
    Json value = parseJsonBounded(text);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// As parseJson, but only a JSON object is accepted.
inline std::optional<Json> parseJsonObject(std::string_view text) {
    auto value = parseJson(text);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

// Compact text; invalid UTF-8 in strings is replaced (U+FFFD) instead of throwing.
inline std::string dumpJson(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Member readers: the member's value when `object` is an object holding `key` with a value of
// the right kind (integers: an integral number within range), else `fallback`.
namespace json_detail {
template <typename Int>
Int readInt(const Json& object, std::string_view key, Int fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (it->is_number_unsigned()) {
        auto v = it->template get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<Int>::max())) return fallback;
        return static_cast<Int>(v);
    }
    if (it->is_number_integer()) {
        auto v = it->template get<int64_t>();
        if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max()) return fallback;
        return static_cast<Int>(v);
    }
    return fallback;
}
}  // namespace json_detail

inline int32_t getInt32(const Json& object, std::string_view key, int32_t fallback = 0) {
    return json_detail::readInt<int32_t>(object, key, fallback);
}
inline int64_t getInt64(const Json& object, std::string_view key, int64_t fallback = 0) {
    return json_detail::readInt<int64_t>(object, key, fallback);
}
inline std::string getString(const Json& object, std::string_view key, std::string fallback = {}) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return fallback;
    return it->get<std::string>();
}
inline bool getBool(const Json& object, std::string_view key, bool fallback = false) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    if (it == object.end() || !it->is_boolean()) return fallback;
    return it->get<bool>();
}

}  // namespace platform
