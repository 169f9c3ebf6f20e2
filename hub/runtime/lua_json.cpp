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

// Reads JSON text straight into Lua values: strings without escapes are pushed from the text
// itself, short integers are read without a conversion call, and nothing is copied in between.
// It accepts exactly what the parser above accepts; on anything it refuses it stops, and
// pushJson runs the parser above for the error's text.
class LuaReader {
public:
    LuaReader(lua_State* L, std::string_view text)
        : L_(L), p_(text.data()), end_(text.data() + text.size()) {}

    // True with the value pushed; false (stack left to the caller) on text it refuses.
    bool read() {
        skipSpace();
        if (!value(0)) return false;
        skipSpace();
        return p_ == end_;
    }

private:
    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool literal(std::string_view word) {
        if (size_t(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    // Pushes one value; a JSON null pushes nil.
    bool value(int depth) {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{':
                return object(depth + 1);
            case '[':
                return array(depth + 1);
            case '"':
                return string();
            case 't':
                if (!literal("true")) return false;
                lua_pushboolean(L_, 1);
                return true;
            case 'f':
                if (!literal("false")) return false;
                lua_pushboolean(L_, 0);
                return true;
            case 'n':
                if (!literal("null")) return false;
                lua_pushnil(L_);
                return true;
            default:
                return number();
        }
    }

    bool open(int depth) {
        if (depth > kMaxDepth || !lua_checkstack(L_, 4)) return false;
        ++p_;
        skipSpace();
        return true;
    }

    bool object(int depth) {
        if (!open(depth)) return false;
        lua_createtable(L_, 0, 4);
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            if (p_ == end_ || *p_ != '"' || !string()) return false;
            skipSpace();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            skipSpace();
            if (!value(depth)) return false;
            if (lua_isnil(L_, -1)) lua_pop(L_, 2);  // a null is a missing key
            else lua_rawset(L_, -3);
            bool closed;
            if (!separator('}', closed)) return false;
            if (closed) return true;
        }
    }

    bool array(int depth) {
        if (!open(depth)) return false;
        lua_newtable(L_);
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (int next = 1;; ++next) {
            if (!value(depth)) return false;
            if (lua_isnil(L_, -1)) lua_pop(L_, 1);  // a null is a missing element
            else lua_rawseti(L_, -2, next);
            bool closed;
            if (!separator(']', closed)) return false;
            if (closed) return true;
        }
    }

    // After a member or an element: past the closing `close` (`closed` set) or past a comma.
    bool separator(char close, bool& closed) {
        skipSpace();
        if (p_ == end_) return false;
        closed = *p_ == close;
        if (!closed && *p_ != ',') return false;
        ++p_;
        skipSpace();
        return true;
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool hex4(char32_t& out) {
        if (end_ - p_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            int d = hexDigit(p_[i]);
            if (d < 0) return false;
            out = (out << 4) | char32_t(d);
        }
        p_ += 4;
        return true;
    }

    // A string at p_ (its opening quote), pushed; only well-formed UTF-8 is accepted.
    bool string() {
        const char* start = ++p_;
        const char* q = p_;
        while (q < end_) {
            const auto c = static_cast<unsigned char>(*q);
            if (c == '"') {
                lua_pushlstring(L_, start, size_t(q - start));
                p_ = q + 1;
                return true;
            }
            if (c == '\\') break;
            if (c < 0x20) return false;
            if (c < 0x80) {
                ++q;
                continue;
            }
            const auto ch = platform::readUtf8(std::string_view(q, size_t(end_ - q)), 0);
            if (!ch.valid) return false;
            q += ch.size;
        }
        if (q == end_) return false;
        // Escapes: decoded into the scratch text.
        scratch_.assign(start, q);
        p_ = q;
        while (p_ < end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                lua_pushlstring(L_, scratch_.data(), scratch_.size());
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                const auto ch = platform::readUtf8(std::string_view(p_, size_t(end_ - p_)), 0);
                if (!ch.valid) return false;
                scratch_.append(p_, ch.size);
                p_ += ch.size;
                continue;
            }
            if (c != '\\') {
                scratch_ += char(c);
                ++p_;
                continue;
            }
            if (++p_ == end_) return false;
            const char e = *p_++;
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    scratch_ += e;
                    break;
                case 'b':
                    scratch_ += '\b';
                    break;
                case 'f':
                    scratch_ += '\f';
                    break;
                case 'n':
                    scratch_ += '\n';
                    break;
                case 'r':
                    scratch_ += '\r';
                    break;
                case 't':
                    scratch_ += '\t';
                    break;
                case 'u': {
                    char32_t cp;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        char32_t low;
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                        p_ += 2;
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    platform::appendUtf8(scratch_, cp);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    // A number by JSON's grammar; integers of up to 15 digits are summed up, others converted.
    bool number() {
        const char* start = p_;
        const char* q = p_;
        bool negative = false;
        if (q < end_ && *q == '-') {
            negative = true;
            ++q;
        }
        if (q == end_ || *q < '0' || *q > '9') return false;
        const char* digits = q;
        if (*q == '0') ++q;
        else
            while (q < end_ && *q >= '0' && *q <= '9') ++q;
        bool whole = true;
        if (q < end_ && *q == '.') {
            whole = false;
            ++q;
            if (q == end_ || *q < '0' || *q > '9') return false;
            while (q < end_ && *q >= '0' && *q <= '9') ++q;
        }
        if (q < end_ && (*q == 'e' || *q == 'E')) {
            whole = false;
            ++q;
            if (q < end_ && (*q == '+' || *q == '-')) ++q;
            if (q == end_ || *q < '0' || *q > '9') return false;
            while (q < end_ && *q >= '0' && *q <= '9') ++q;
        }
        p_ = q;
        if (whole && q - digits <= 15) {
            int64_t v = 0;
            for (const char* d = digits; d < q; ++d) v = v * 10 + (*d - '0');
            // "-0" is the integer 0, as the parser above reads it.
            lua_pushnumber(L_, lua_Number(negative ? -v : v));
            return true;
        }
        double v = 0;
        auto [at, ec] = std::from_chars(start, q, v);
        if (ec == std::errc::result_out_of_range) {
            // Past a double's range: what the parser above makes of it decides.
            return false;
        }
        if (ec != std::errc() || at != q) return false;
        lua_pushnumber(L_, v);
        return true;
    }

    lua_State* L_;
    const char* p_;
    const char* end_;
    std::string scratch_;
};

void appendNumber(std::string& out, double v) {
    if (!std::isfinite(v)) throw JsonError("cannot encode a number that is not finite");
    if (v == std::floor(v) && std::fabs(v) < 9e18) {
        // Exact as a 64-bit integer; -0 is written as 0.
        char buf[24];
        out.append(buf, std::to_chars(buf, buf + sizeof buf, int64_t(v)).ptr);
        return;
    }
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

void encodeValue(lua_State* L, int index, std::string& out, int depth);

// One key of a table being encoded: its text (in the Lua string itself for a string key) and
// where its value is kept while the keys are sorted.
struct KeyEntry {
    std::string_view text;
    int slot;
};

// The keys of one table: the first few in place, more in a vector.
class KeyList {
public:
    void push(KeyEntry k) {
        if (size_ < kInPlace) {
            inPlace_[size_++] = k;
            return;
        }
        if (size_ == kInPlace) more_.assign(inPlace_, inPlace_ + kInPlace);
        more_.push_back(k);
        ++size_;
    }
    KeyEntry* begin() { return size_ <= kInPlace ? inPlace_ : more_.data(); }
    KeyEntry* end() { return begin() + size_; }

private:
    static constexpr size_t kInPlace = 16;
    KeyEntry inPlace_[kInPlace];
    std::vector<KeyEntry> more_;
    size_t size_ = 0;
};

// How many values of a table being encoded are kept on the Lua stack; the rest go into a
// holder table.
constexpr int kStackValues = 64;

void encodeTable(lua_State* L, int index, std::string& out, int depth) {
    if (depth > kMaxDepth) throw JsonError("cannot encode a table nested deeper than 100 levels (a cycle?)");
    if (!lua_checkstack(L, kStackValues + 8)) throw JsonError("Lua stack exhausted while encoding JSON");
    // One walk over the table: each value is kept (keys stay alive in the table itself; the
    // first values on the stack above `base`, any further ones in a holder table), string keys
    // are kept as views of their Lua text, other keys as text written into `numbers`; and the
    // largest whole-number key from 1 below kArrayKeyLimit is noted, which makes the table an
    // array (see the header).
    KeyList keys;
    std::vector<std::string> numbers;
    size_t largest = 0, elements = 0;
    std::string bad;  // why the table cannot be an object, if it cannot
    const int base = lua_gettop(L);
    int holder = 0;
    lua_pushnil(L);
    int count = 0;
    while (lua_next(L, index) != 0) {
        ++count;
        if (count <= kStackValues) {
            lua_insert(L, -2);  // the value stays below the key
        } else {
            if (holder == 0) {
                lua_newtable(L);
                lua_insert(L, -3);  // below the key
                holder = base + kStackValues + 1;
            }
            lua_rawseti(L, holder, count);
        }
        std::string_view text;
        switch (lua_type(L, -1)) {
            case LUA_TSTRING: {
                size_t n;
                const char* k = lua_tolstring(L, -1, &n);
                text = std::string_view(k, n);
                break;
            }
            case LUA_TNUMBER: {
                const lua_Number k = lua_tonumber(L, -1);
                if (k >= 1 && k < kArrayKeyLimit && k == std::floor(k)) {
                    largest = std::max(largest, size_t(k));
                    ++elements;
                }
                numbers.emplace_back();
                if (std::isfinite(k)) appendNumber(numbers.back(), k);
                else if (bad.empty()) bad = "cannot encode a number that is not finite";
                break;
            }
            case LUA_TBOOLEAN:
                numbers.emplace_back(lua_toboolean(L, -1) ? "true" : "false");
                break;
            default:
                // An error only if the table is an object: an array leaves such keys out.
                if (bad.empty())
                    bad =
                        std::string("cannot encode a table key of type ") + lua_typename(L, lua_type(L, -1));
        }
        keys.push({text, count});
    }
    if (largest == 0 && !bad.empty()) {
        lua_settop(L, base);
        throw JsonError(bad);
    }
    if (largest > 0) {
        lua_settop(L, base);
        // A few values far apart would make a text of millions of nulls.
        if (largest > kMaxSparseNulls && largest - elements > kMaxSparseNulls)
            throw JsonError("cannot encode an array of " + std::to_string(largest) +
                            " elements holding only " + std::to_string(elements) + " values");
        out += '[';
        for (size_t i = 1; i <= largest; ++i) {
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
    // The texts of the other keys, now that `numbers` no longer grows.
    size_t written = 0;
    for (auto& k : keys)
        if (k.text.data() == nullptr) k.text = numbers[written++];
    std::sort(keys.begin(), keys.end(), [](const KeyEntry& a, const KeyEntry& b) { return a.text < b.text; });
    out += '{';
    bool first = true;
    for (const auto& [text, slot] : keys) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, text);
        out += ':';
        int at = base + slot;
        if (slot > kStackValues) {
            lua_rawgeti(L, holder, slot);
            at = lua_gettop(L);
        }
        try {
            encodeValue(L, at, out, depth + 1);
        } catch (...) {
            lua_settop(L, base);
            throw;
        }
        if (slot > kStackValues) lua_pop(L, 1);
    }
    out += '}';
    lua_settop(L, base);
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
    const int top = lua_gettop(L);
    if (LuaReader(L, text).read() && lua_gettop(L) == top + 1) return;
    lua_settop(L, top);
    // Refused text (or a number past a double's range): the full parser decides, and names
    // what is wrong.
    LuaSax sax(L);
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
