#pragma once
// The one UTF-8 / UTF-16 codec of the engine, the game and the hub.
//
// Reading UTF-8: a well-formed character (no overlong form, no surrogate, nothing past
// U+10FFFF) is read whole; any other byte, a truncated sequence's lead included, is read on
// its own as U+FFFD and reading goes on at the next byte. So every bad byte is one U+FFFD,
// and a valid character after a broken one is never lost.
// Writing: a surrogate or a value past U+10FFFF is written as U+FFFD, so the output is always
// well-formed; a lone surrogate in UTF-16 input is read as U+FFFD, a pair as one character.
// UTF-16 lengths count units: a character past U+FFFF is two (a surrogate pair).
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One character read from UTF-8 text.
struct Utf8Char {
    char32_t codePoint = kReplacementCharacter;  // U+FFFD for a bad byte
    size_t size = 1;                             // bytes read: 1 to 4 (a bad byte: 1)
    bool valid = false;                          // false for a bad byte

    size_t utf16Units() const { return codePoint > 0xFFFF ? 2 : 1; }
};

// The character that starts at byte `at` (at < text.size()).
Utf8Char readUtf8(std::string_view text, size_t at);

// Calls f(const Utf8Char&, size_t byteOffset) for every character of the text, in order.
template <typename F>
void forEachUtf8(std::string_view text, F&& f) {
    for (size_t at = 0; at < text.size();) {
        Utf8Char c = readUtf8(text, at);
        f(c, at);
        at += c.size;
    }
}

std::u32string decodeUtf8(std::string_view utf8);
void appendUtf8(std::string& out, char32_t cp);
std::string encodeUtf8(std::u32string_view codePoints);

// The text with every bad byte replaced by U+FFFD (well-formed text comes back unchanged).
std::string sanitizeUtf8(std::string_view utf8);
// The number of characters (a bad byte counts as one).
size_t utf8Length(std::string_view utf8);

std::u16string utf8ToUtf16(std::string_view utf8);
void appendUtf16(std::u16string& out, char32_t cp);
std::string utf16ToUtf8(std::u16string_view utf16);

// The text's length in UTF-16 units (a bad byte counts as one unit, as the U+FFFD it reads as).
size_t utf16Length(std::string_view utf8);

// The characters whose first UTF-16 unit lies in [start, start + count), bad bytes as U+FFFD.
// A surrogate pair is never split: it belongs to the range that holds its first unit, so a
// slice may end one unit later than asked, and slices of consecutive ranges join back.
std::string utf16Slice(std::string_view utf8, size_t start, size_t count = std::string_view::npos);

// The characters in reverse order (a character past U+FFFF stays whole; bad bytes as U+FFFD).
std::string reverseCharacters(std::string_view utf8);

}  // namespace platform
