#pragma once
// JSON text ↔ Lua values, with the real server's conventions: objects and arrays become tables,
// null becomes nil (a missing key of an object, a missing element of an array). A table with a
// whole-number key from 1 encodes as an array up to its largest such key, missing elements as
// null; any other table, an empty one too, as an object with its keys sorted. So an array with
// nulls between its values comes back as it was; trailing nulls and an empty array do not.
#include <stdexcept>
#include <string>
#include <string_view>

struct lua_State;

namespace brightfield::hub {

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Pushes the decoded value (one stack slot). Throws JsonError on bad JSON (nothing pushed).
void pushJson(lua_State* L, std::string_view text);
// Appends the JSON text of the value at `index`. Throws JsonError for values JSON cannot hold.
void encodeJson(lua_State* L, int index, std::string& out);
inline std::string encodeJson(lua_State* L, int index) {
    std::string out;
    encodeJson(L, index, out);
    return out;
}
// Appends a JSON string literal (quotes included) for UTF-8 text; invalid bytes become U+FFFD.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace brightfield::hub
