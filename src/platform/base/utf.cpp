/*
 * Converts between UTF-8, UTF-16 and code points. Everything that takes UTF-8 text goes through
 * forEachUtf8, which calls readUtf8 and moves on by the size it returns, so all of them agree on
 * where characters start and what a bad byte is. Output built from code points goes through
 * appendUtf8 or appendUtf16, which replace values that are not characters.
 */
#include "platform/base/utf.h"

#include <cstdint>
#include <vector>

namespace platform {
namespace {

bool isSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

}  // namespace

Utf8Char readUtf8(std::string_view s, size_t at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    if (lead < 0x80) return {lead, 1, true};
    size_t size = 0;
    char32_t cp = 0;
    // The lead byte's high bits give the sequence length, and its remaining bits are the top of
    // the code point.
    if ((lead & 0xE0) == 0xC0) {
        size = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        size = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        size = 4;
        cp = lead & 0x07;
    } else {
        return {};  // a continuation byte, or a byte no UTF-8 uses
    }
    // A default Utf8Char has size 1, so after any failure the caller resumes at the very next
    // byte.
    if (at + size > s.size()) return {};
    for (size_t k = 1; k < size; ++k) {
        const auto b = static_cast<unsigned char>(s[at + k]);
        if ((b & 0xC0) != 0x80) return {};
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // kSmallest is indexed by sequence length: C0 80 decodes to 0, below the 0x80 that two bytes
    // must reach, and is refused.
    if (cp < kSmallest[size] || cp > 0x10FFFF || isSurrogate(cp)) return {};
    return {cp, size, true};
}

std::u32string decodeUtf8(std::string_view utf8) {
    std::u32string out;
    // The byte count is an upper limit, as each character read uses at least one byte.
    out.reserve(utf8.size());
    forEachUtf8(utf8, [&](const Utf8Char& c, size_t) { out.push_back(c.codePoint); });
    return out;
}

void appendUtf8(std::string& out, char32_t cp) {
    // Replaced before the length is chosen, so U+FFFD gets its own three-byte form.
    if (cp > 0x10FFFF || isSurrogate(cp)) cp = kReplacementCharacter;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encodeUtf8(std::u32string_view codePoints) {
    std::string out;
    out.reserve(codePoints.size());
    for (char32_t cp : codePoints) appendUtf8(out, cp);
    return out;
}

std::string sanitizeUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    forEachUtf8(utf8, [&](const Utf8Char& c, size_t at) {
        // A valid character is copied as its original bytes; a bad byte grows from one byte to
        // three, so the output can outgrow the reserve.
        if (c.valid) out.append(utf8.substr(at, c.size));
        else appendUtf8(out, kReplacementCharacter);
    });
    return out;
}

size_t utf8Length(std::string_view utf8) {
    size_t count = 0;
    forEachUtf8(utf8, [&](const Utf8Char&, size_t) { ++count; });
    return count;
}

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp > 0x10FFFF || isSurrogate(cp)) cp = kReplacementCharacter;
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // The 20 bits left after the subtraction are split in halves: U+1F600 leaves 0xF600,
        // giving D83D and DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    forEachUtf8(utf8, [&](const Utf8Char& c, size_t) { appendUtf16(out, c.codePoint); });
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t unit = utf16[i];
        // Only a high surrogate directly followed by a low one is a pair; the bounds check comes
        // before the look at the next unit.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            // The reverse of appendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, unit);  // a lone surrogate becomes U+FFFD
        }
    }
    return out;
}

size_t utf16Length(std::string_view utf8) {
    size_t units = 0;
    forEachUtf8(utf8, [&](const Utf8Char& c, size_t) { units += c.utf16Units(); });
    return units;
}

std::string utf16Slice(std::string_view utf8, size_t start, size_t count) {
    // Saturates, because the default count plus a nonzero start would wrap round to a small end.
    const size_t end = count > SIZE_MAX - start ? SIZE_MAX : start + count;
    std::string out;
    size_t unit = 0;
    forEachUtf8(utf8, [&](const Utf8Char& c, size_t at) {
        // Only the first unit is tested: in "a", U+1F600, "b", the range (0, 2) gives "a" and
        // U+1F600, and (2, 2) gives just "b".
        if (unit >= start && unit < end) {
            if (c.valid) out.append(utf8.substr(at, c.size));
            else appendUtf8(out, kReplacementCharacter);
        }
        // Counted for skipped characters too, since `unit` is a position in the whole text.
        unit += c.utf16Units();
    });
    return out;
}

std::string reverseCharacters(std::string_view utf8) {
    std::vector<Utf8Char> chars;
    forEachUtf8(utf8, [&](const Utf8Char& c, size_t) { chars.push_back(c); });
    std::string out;
    out.reserve(utf8.size());
    // Works on code points, so a combining mark ends up before the letter it followed.
    for (auto it = chars.rbegin(); it != chars.rend(); ++it) appendUtf8(out, it->codePoint);
    return out;
}

}  // namespace platform
