/*
 * Compares and scans text byte by byte, with the ASCII helper lowerAscii as the one rule for case.
 */
#include "platform/base/strings.h"

namespace platform {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    // With equal sizes, a prefix match covers the whole text.
    return a.size() == b.size() && startsWithNoCase(a, b);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(text[i]) != lowerAscii(prefix[i])) return false;
    return true;
}

bool hasControlCharacters(std::string_view text) {
    // Unsigned, since bytes of 0x80 and up could be negative as plain char and pass for control
    // characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace platform
