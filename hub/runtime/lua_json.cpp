#include "hub/runtime/lua_json.h"

#include <lua.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <variant>
#include <vector>

#include "platform/base/hex.h"
#include "platform/base/utf.h"

namespace brightfield::hub {
namespace {

constexpr int kMaxDepth = 100;
// Whole-number keys from 1 up to below this are array elements, as in the real server's Lua.
constexpr lua_Number kArrayKeyLimit = 67108864;
// The most nulls an encoded array may hold for missing elements.
constexpr size_t kMaxSparseNulls = 1 << 20;

// Builds Lua tables straight from the parser's events, without an intermediate document.
class LuaSax : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit LuaSax(lua_State* L) : L_(L), base_(lua_gettop(L)) {}

    bool null() override {
        return value([&] { lua_pushnil(L_); });
    }
    bool boolean(bool v) override {
        return value([&] { lua_pushboolean(L_, v); });
    }
    bool number_integer(number_integer_t v) override {
        return value([&] { lua_pushnumber(L_, lua_Number(v)); });
    }
    bool number_unsigned(number_unsigned_t v) override {
        return value([&] { lua_pushnumber(L_, lua_Number(v)); });
    }
    bool number_float(number_float_t v, const string_t&) override {
        return value([&] { lua_pushnumber(L_, v); });
    }
    bool string(string_t& v) override {
        return value([&] { lua_pushlstring(L_, v.data(), v.size()); });
    }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t& k) override {
        lua_pushlstring(L_, k.data(), k.size());
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) override {
        error_ = e.what();
        (void)position;
        return false;
    }

    const std::string& error() const { return error_; }
    bool complete() const { return done_; }
    int base() const { return base_; }

private:
    struct Frame {
        bool array;
        int next;  // next array index
    };

    template <typename Push>
    bool value(Push push) {
        if (frames_.empty()) {
            push();
            done_ = true;
            return true;
        }
        Frame& f = frames_.back();
        if (f.array) {
            push();
            if (lua_isnil(L_, -1)) lua_pop(L_, 1);
            else lua_rawseti(L_, -2, f.next);
            ++f.next;
        } else {
            push();  // stack: table key value
            if (lua_isnil(L_, -1)) lua_pop(L_, 2);
            else lua_rawset(L_, -3);
        }
        return true;
    }

    bool open(bool array) {
        if (int(frames_.size()) >= kMaxDepth) {
            error_ = "JSON nested deeper than " + std::to_string(kMaxDepth) + " levels";
            return false;
        }
        if (!lua_checkstack(L_, 4)) {
            error_ = "JSON too deep for the Lua stack";
            return false;
        }
        lua_newtable(L_);
        frames_.push_back({array, 1});
        return true;
    }

    bool close() {
        frames_.pop_back();
        // The finished table is on top; attach it to its parent like any value.
        if (frames_.empty()) {
            done_ = true;
            return true;
        }
        Frame& f = frames_.back();
        if (f.array) {
            lua_rawseti(L_, -2, f.next);
            ++f.next;
        } else {
            lua_rawset(L_, -3);
        }
        return true;
    }

    std::vector<Frame> frames_;
    lua_State* L_;
    int base_;
    bool done_ = false;
    std::string error_;
};

void appendNumber(std::string& out, double v) {
    if (!std::isfinite(v)) throw JsonError("cannot encode a number that is not finite");
    if (v == std::floor(v) && std::fabs(v) < 1e21) {
        char buf[32];
        int n = std::snprintf(buf, sizeof buf, "%.0f", v);
        if (n == 2 && buf[0] == '-' && buf[1] == '0') {
            out += '0';
            return;
        }
        out.append(buf, size_t(n));
        return;
    }
    // The shortest text that reads back as the same number, written out in full between 1e-6
    // and 1e21 and with an exponent of at least one digit ("1e-7", "1e+21") outside.
    char buf[64];
    const double magnitude = std::fabs(v);
    if (magnitude < 1e-6 || magnitude >= 1e21) {
        char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr;
        if (end - buf >= 4 && end[-4] == 'e' && end[-3] == '-' && end[-2] == '0') {
            end[-2] = end[-1];
            --end;
        }
        out.append(buf, end);
        return;
    }
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr);
}

std::string keyText(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TSTRING: {
            size_t n;
            const char* s = lua_tolstring(L, index, &n);
            return std::string(s, n);
        }
        case LUA_TNUMBER: {
            std::string out;
            appendNumber(out, lua_tonumber(L, index));
            return out;
        }
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) ? "true" : "false";
        default:
            throw JsonError(std::string("cannot encode a table key of type ") +
                            lua_typename(L, lua_type(L, index)));
    }
}

void encodeValue(lua_State* L, int index, std::string& out, int depth);

// The element count of the table as an array: its largest whole-number key from 1 below
// kArrayKeyLimit holding a value, 0 when it has none (the table is then an object). Keys
// outside that range are no array elements and are left out of an array.
size_t arrayLength(lua_State* L, int index) {
    size_t largest = 0, elements = 0;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        lua_pop(L, 1);  // value
        if (lua_type(L, -1) != LUA_TNUMBER) continue;
        const lua_Number k = lua_tonumber(L, -1);
        if (k >= 1 && k < kArrayKeyLimit && k == std::floor(k)) {
            largest = std::max(largest, size_t(k));
            ++elements;
        }
    }
    // A few values far apart would make a text of millions of nulls.
    if (largest > kMaxSparseNulls && largest - elements > kMaxSparseNulls)
        throw JsonError("cannot encode an array of " + std::to_string(largest) + " elements holding only " +
                        std::to_string(elements) + " values");
    return largest;
}

void encodeTable(lua_State* L, int index, std::string& out, int depth) {
    if (depth > kMaxDepth) throw JsonError("cannot encode a table nested deeper than 100 levels (a cycle?)");
    if (!lua_checkstack(L, 4)) throw JsonError("Lua stack exhausted while encoding JSON");
    const size_t n = arrayLength(L, index);
    if (n > 0) {
        out += '[';
        for (size_t i = 1; i <= n; ++i) {
            if (i > 1) out += ',';
            lua_rawgeti(L, index, int(i));
            try {
                encodeValue(L, lua_gettop(L), out, depth + 1);
            } catch (...) {
                lua_pop(L, 1);
                throw;
            }
            lua_pop(L, 1);
        }
        out += ']';
        return;
    }
    // Object: gather keys, sort as text, then emit.
    std::vector<std::pair<std::string, int>> keys;  // text, position of the key copy in `holder`
    lua_newtable(L);  // holder of the original keys, so each can be looked up again
    int holder = lua_gettop(L);
    lua_pushnil(L);
    int count = 0;
    while (lua_next(L, index) != 0) {
        lua_pop(L, 1);  // value
        std::string text;
        try {
            text = keyText(L, -1);
        } catch (...) {
            lua_settop(L, holder - 1);
            throw;
        }
        lua_pushvalue(L, -1);
        lua_rawseti(L, holder, ++count);
        keys.emplace_back(std::move(text), count);
    }
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out += '{';
    bool first = true;
    for (const auto& [text, slot] : keys) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, text);
        out += ':';
        lua_rawgeti(L, holder, slot);
        lua_rawget(L, index);
        try {
            encodeValue(L, lua_gettop(L), out, depth + 1);
        } catch (...) {
            lua_settop(L, holder - 1);
            throw;
        }
        lua_pop(L, 1);
    }
    out += '}';
    lua_settop(L, holder - 1);
}

void encodeValue(lua_State* L, int index, std::string& out, int depth) {
    switch (lua_type(L, index)) {
        case LUA_TNIL:
            out += "null";
            return;
        case LUA_TBOOLEAN:
            out += lua_toboolean(L, index) ? "true" : "false";
            return;
        case LUA_TNUMBER:
            appendNumber(out, lua_tonumber(L, index));
            return;
        case LUA_TSTRING: {
            size_t n;
            const char* s = lua_tolstring(L, index, &n);
            appendJsonString(out, std::string_view(s, n));
            return;
        }
        case LUA_TTABLE:
            encodeTable(L, index, out, depth);
            return;
        default:
            throw JsonError(std::string("cannot encode a value of type ") +
                            lua_typename(L, lua_type(L, index)));
    }
}

}  // namespace

void appendJsonString(std::string& out, std::string_view raw) {
    std::string clean;
    std::string_view text = raw;
    for (unsigned char c : raw)
        if (c >= 0x80) {
            clean = platform::sanitizeUtf8(raw);
            text = clean;
            break;
        }
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    size_t run = 0;  // start of the pending run of bytes that need no escape
    auto flush = [&](size_t i) {
        out.append(text.data() + run, i - run);
        run = i + 1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = text[i];
        if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&' && c != 0xE2) continue;
        if (c == 0xE2) {  // U+2028 and U+2029 are escaped like the real server does
            if (i + 2 < text.size() && uint8_t(text[i + 1]) == 0x80 &&
                (uint8_t(text[i + 2]) == 0xA8 || uint8_t(text[i + 2]) == 0xA9)) {
                flush(i);
                out += uint8_t(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                i += 2;
                run = i + 1;
            }
            continue;
        }
        flush(i);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '<':
                out += "\\u003c";
                break;
            case '>':
                out += "\\u003e";
                break;
            case '&':
                out += "\\u0026";
                break;
            default:
                out += "\\u00";
                platform::appendHexByte(out, c);
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

void pushJson(lua_State* L, std::string_view text) {
    LuaSax sax(L);
    const int top = lua_gettop(L);
    bool ok =
        nlohmann::json::sax_parse(text.begin(), text.end(), &sax, nlohmann::json::input_format_t::json, true);
    if (!ok || !sax.complete()) {
        lua_settop(L, top);
        throw JsonError(sax.error().empty() ? "invalid JSON" : sax.error());
    }
    if (lua_gettop(L) != top + 1) {
        lua_settop(L, top);
        throw JsonError("invalid JSON");
    }
}

void encodeJson(lua_State* L, int index, std::string& out) {
    if (index < 0) index = lua_gettop(L) + index + 1;
    encodeValue(L, index, out, 0);
}

}  // namespace brightfield::hub
