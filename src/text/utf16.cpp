/*
 * Counts, slices and reverses UTF-8 text in UTF-16 units. forEachChar decodes the bytes and hands
 * over one character at a time, and the three public functions differ only in what they do with
 * its bytes and units.
 */
#include "text/utf16.h"

#include <cstdint>
#include <vector>

namespace Brightfield {
namespace {

// One character of UTF-8: its bytes (U+FFFD for an invalid byte) and its UTF-16 length.
struct Char {
    // A view into the source text or kReplacement, so it must not outlive the source.
    std::string_view bytes;
    size_t units;
};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

template <typename F>
void forEachChar(std::string_view s, F&& f) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length; 0 marks a byte that cannot start a character.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = n > 0 && i + n <= s.size();
        for (size_t k = 1; ok && k < n; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest code point allowed for each length, which refuses overlong forms: C0 80
        // decodes to 0, below 0x80.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            f(Char{kReplacement, 1});
            // Only one byte is skipped, so a valid character right after a broken one is kept.
            ++i;
            continue;
        }
        f(Char{s.substr(i, n), n == 4 ? size_t{2} : size_t{1}});
        i += n;
    }
}

}  // namespace

size_t Utf16Length(std::string_view text) {
    size_t units = 0;
    forEachChar(text, [&](const Char& c) { units += c.units; });
    return units;
}

std::string Utf16Slice(std::string_view text, size_t start, size_t count) {
    // The default count is the largest size_t, so a plain sum would wrap round for any start above
    // 0.
    size_t end = count > SIZE_MAX - start ? SIZE_MAX : start + count;
    std::string out;
    size_t at = 0;
    forEachChar(text, [&](const Char& c) {
        // For a two-unit character at the start of the text, the slice (0, 1) returns it whole and
        // (1, 1) leaves it out.
        if (at >= start && at < end) out.append(c.bytes);
        at += c.units;
    });
    return out;
}

std::string ReverseCharacters(std::string_view text) {
    std::vector<std::string_view> chars;
    forEachChar(text, [&](const Char& c) { chars.push_back(c.bytes); });
    std::string out;
    out.reserve(text.size());
    for (auto it = chars.rbegin(); it != chars.rend(); ++it) out.append(*it);
    return out;
}

}  // namespace Brightfield
