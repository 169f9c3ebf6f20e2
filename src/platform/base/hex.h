#pragma once
// Hexadecimal digits: reading one, and bytes written as lower-case hex.
#include <string>
#include <string_view>

namespace platform {

// 0..15 for 0-9, a-f, A-F; -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte's two digits added to `out`, lower-case unless `upperCase`.
void appendHexByte(std::string& out, unsigned char byte, bool upperCase = false);

// Two lower-case digits a byte: "\x01\xAB" gives "01ab".
std::string hexEncode(std::string_view bytes);

}  // namespace platform
