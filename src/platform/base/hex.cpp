/*
 * Writes bytes as two hex digits each, high half first.
 */
#include "platform/base/hex.h"

namespace platform {

void appendHexByte(std::string& out, unsigned char byte, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    out += digits[byte >> 4];
    out += digits[byte & 15];
}

std::string hexEncode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned loop variable keeps `byte >> 4` within 0..15 for bytes of 0x80 and up.
    for (unsigned char c : bytes) appendHexByte(out, c);
    return out;
}

}  // namespace platform
