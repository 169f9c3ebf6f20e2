/*
 * Encodes and decodes text one byte at a time, so multi-byte characters become several escapes.
 * The hex digits come from the shared hex helpers.
 */
#include "platform/base/percent.h"

#include "platform/base/hex.h"

namespace platform {

std::string percentEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (unreserved || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            appendHexByte(out, c, true);
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%4" fails here, while "%41" gives 4 * 16 + 1
            // = 65, "A".
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hexDigitValue(text[i + 1]);
            int lo = hexDigitValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += char(hi * 16 + lo);
            // Steps over the digits, so decoded output is not read again: "%2541" becomes "%41",
            // not "A".
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace platform
