/*
 * Converts between raw bytes and the text forms used on the web: base64, hex, percent-encoding,
 * form fields and UTF-8, with helpers for random ids and times. The base64, percent and form
 * decoders return nullopt for malformed input and never a partial result, whereas sanitizeUtf8
 * repairs what it is given. Form parsing builds on percentDecode, and the random strings and UUIDs
 * build on randomBytes. The functions share only constant tables, so they need no order of calls.
 */
#include "hub/util/text.h"

#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <ctime>
#include <stdexcept>

namespace brightfield::hub {
namespace {

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Each three bytes become four symbols of six bits. The single byte "M" (0x4D) splits into 19 and
// 16, giving "TQ==" with padding and "TQ" without.
std::string encode(std::string_view bytes, const char* alphabet, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest == 1) {
        uint32_t v = uint8_t(bytes[i]) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (pad) out += "==";
    } else if (rest == 2) {
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        if (pad) out += '=';
    }
    return out;
}

// Padding is optional here: "TQ" and "TQ==" both decode to "M". Any character outside the chosen
// alphabet, including white space, fails the whole text.
std::optional<std::string> decode(std::string_view text, bool url) {
    std::array<int8_t, 256> table;
    table.fill(-1);
    const char* alphabet = url ? kUrl : kStd;
    for (int i = 0; i < 64; ++i) table[uint8_t(alphabet[i])] = int8_t(i);
    // Padding: only at the end, at most two, and only where it completes a quantum.
    size_t end = text.size();
    size_t padding = 0;
    while (end > 0 && text[end - 1] == '=' && padding < 2) {
        --end;
        ++padding;
    }
    // "TQ=" is refused, as two symbols and one pad make three.
    if (padding && (end + padding) % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(end / 4 * 3 + 3);
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < end; ++i) {
        int8_t v = table[uint8_t(text[i])];
        if (v < 0) return std::nullopt;
        // Old bits shift out of the top of acc harmlessly, since at most 12 are pending at any
        // time.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    if (end % 4 == 1) return std::nullopt;       // a lone sextet is never valid
    // "TR==" would also yield "M", but its four leftover bits are 0001. Refusing it leaves one
    // spelling per value, apart from padding.
    if (bits && (acc & ((1u << bits) - 1))) return std::nullopt;  // non-canonical trailing bits
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The alphabet must hold between 1 and 256 symbols: an empty one would divide by zero, and one
// byte cannot select from more. With 62 symbols the limit is 248, so bytes 248 to 255 are skipped.
std::string randomFrom(size_t count, std::string_view alphabet) {
    std::string out;
    out.reserve(count);
    // Rejection sampling keeps every symbol equally likely.
    const unsigned limit = 256 - 256 % alphabet.size();
    while (out.size() < count) {
        std::string bytes = randomBytes(count * 2);
        for (unsigned char b : bytes) {
            if (b < limit) out += alphabet[b % alphabet.size()];
            if (out.size() == count) break;
        }
    }
    return out;
}

}  // namespace

std::string base64Encode(std::string_view bytes) { return encode(bytes, kStd, true); }
std::optional<std::string> base64Decode(std::string_view text) { return decode(text, false); }
std::string base64UrlEncode(std::string_view bytes) { return encode(bytes, kUrl, false); }
// decode() would accept correct padding, so the unpadded form is enforced here.
std::optional<std::string> base64UrlDecode(std::string_view text) {
    if (text.find('=') != std::string_view::npos) return std::nullopt;
    return decode(text, true);
}

// Decodes in a single pass, so "%2541" becomes "%41" and not "A". The result may hold any byte,
// including NUL or invalid UTF-8.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%4" at the end fails, while "%41" gives 4 *
            // 16 + 1 = 65, "A".
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += char(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Works byte by byte, so a two-byte UTF-8 character becomes two escapes. A space becomes "%20",
// not "+".
std::string percentEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Keeps order and repeated names: "a=1&&b" gives a with "1" and b with an empty value. One bad
// escape rejects the whole form.
std::optional<FormFields> parseForm(std::string_view text) {
    FormFields fields;
    size_t pos = 0;
    // The last part sets pos to size + 1, which ends the loop; pos equal to size is just an empty
    // part after a trailing "&".
    while (pos <= text.size()) {
        size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) amp = text.size();
        std::string_view part = text.substr(pos, amp - pos);
        if (!part.empty()) {
            size_t eq = part.find('=');
            // Splitting comes before decoding, so an escaped "&" or "=" stays data. Only the first
            // "=" separates: "a=b=c" has the value "b=c".
            std::string_view name = part.substr(0, eq);
            std::string_view value = eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1);
            auto n = percentDecode(name, true);
            auto v = percentDecode(value, true);
            if (!n || !v) return std::nullopt;
            fields.emplace_back(std::move(*n), std::move(*v));
        }
        pos = amp + 1;
    }
    return fields;
}

// The first field of that name wins. The pointer leads into fields and is valid only while they
// live unchanged; null means absent, unlike a field with an empty value.
const std::string* formValue(const FormFields& fields, std::string_view name) {
    for (const auto& [n, v] : fields)
        if (n == name) return &v;
    return nullptr;
}

std::string randomBytes(size_t count) {
    std::string out(count, '\0');
    if (count && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) != 1)
        throw std::runtime_error("the system's random generator failed");
    return out;
}

std::string randomLetters(size_t count) {
    return randomFrom(count, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

std::string randomAlphanumeric(size_t count) {
    return randomFrom(count, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
}

std::string uuidV4() {
    std::string b = randomBytes(16);
    // Six of the 128 bits are fixed for version and variant; a byte 6 of 0xAB becomes 0x4B.
    b[6] = char((uint8_t(b[6]) & 0x0F) | 0x40);
    b[8] = char((uint8_t(b[8]) & 0x3F) | 0x80);
    std::string h = hexEncode(b);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
           h.substr(20);
}

bool isUuid(std::string_view t) {
    if (t.size() != 36) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? t[i] != '-' : hexValue(t[i]) < 0) return false;
    }
    return true;
}

std::string hexEncode(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// Changes ASCII letters only, independent of the locale, and leaves UTF-8 bytes intact.
std::string toLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

namespace {
// Length of the valid UTF-8 sequence at s[i], or 0.
size_t sequenceLength(std::string_view s, size_t i) {
    unsigned char c = s[i];
    if (c < 0x80) return 1;
    size_t n;
    uint32_t cp;
    // The lead byte gives the length and the first payload bits. A continuation byte in this place
    // matches no pattern and yields 0.
    if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        unsigned char d = s[i + k];
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF: C0 AF would decode to 0x2F, a
    // "/" that belongs in one byte.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}
}  // namespace

std::string sanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t n = sequenceLength(text, i);
        if (n == 0) {
            // Writes U+FFFD and advances a single byte, so a valid character right after a broken
            // one survives. A sequence cut off after two of three bytes gives two replacements.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

// Counts code points, with each invalid byte as one, which matches the length of sanitizeUtf8's
// output.
size_t utf8Length(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        size_t n = sequenceLength(text, i);
        i += n ? n : 1;
    }
    return count;
}

// Tab and line breaks count as control characters too; bytes from 0x80 up do not.
bool hasControlCharacters(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

int64_t unixMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t unixSeconds() { return unixMillis() / 1000; }

std::string rfc3339(int64_t seconds) {
    std::time_t t = std::time_t(seconds);
    std::tm tm{};
    // gmtime_r fills the caller's tm, so concurrent calls do not share a buffer as with gmtime.
    // Zero gives "1970-01-01T00:00:00Z".
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace brightfield::hub
