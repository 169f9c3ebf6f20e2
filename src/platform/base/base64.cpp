/*
 * Converts between bytes and Base64 text. One encoder and one strict decoder serve both alphabets;
 * the public functions choose the alphabet and the padding rule. Decoding gives nullopt for any
 * malformed text, never a partial result.
 */
#include "platform/base/base64.h"

#include <array>

namespace platform {
namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

enum class Pad { Required, Optional, Never };

std::string encode(std::string_view bytes, std::string_view alphabet, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(bytes[i])); };
    size_t i = 0;
    // Three bytes make 24 bits, written as four characters of 6 bits: "Man" becomes "TWFu".
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    // One byte left gives two characters and two gives three, with the missing low bits zero: "M"
    // becomes "TQ", or "TQ==" when padded.
    if (rest) {
        uint32_t v = byte(i) << 16;
        if (rest == 2) v |= byte(i + 1) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (rest == 2) out += alphabet[(v >> 6) & 63];
        if (pad) out.append(3 - rest, '=');
    }
    return out;
}

std::optional<std::string> decode(std::string_view text, std::string_view alphabet, Pad pad) {
    std::array<int8_t, 256> value;
    // -1 marks bytes outside the alphabet; "=" is among them, so one left in the middle, or a
    // third at the end, fails the lookup below.
    value.fill(-1);
    for (size_t i = 0; i < alphabet.size(); ++i) value[uint8_t(alphabet[i])] = int8_t(i);
    // At most two "=", at the end, and only where they complete a group of four.
    size_t end = text.size();
    size_t padding = 0;
    while (end > 0 && text[end - 1] == '=' && padding < 2) {
        --end;
        ++padding;
    }
    if (padding && (pad == Pad::Never || (end + padding) % 4 != 0)) return std::nullopt;
    if (!padding && pad == Pad::Required && end % 4 != 0) return std::nullopt;
    if (end % 4 == 1) return std::nullopt;  // a lone character holds no whole byte
    std::string out;
    out.reserve(end / 4 * 3 + 2);
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < end; ++i) {
        int8_t v = value[uint8_t(text[i])];
        if (v < 0) return std::nullopt;
        // Older bits fall off the top of acc, which does no harm: at most 12 bits are pending at a
        // time.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    // Gives each byte string a single spelling: "TQ" leaves four zero bits and decodes to "M",
    // while "TR" leaves 0001 and is refused.
    if (acc & ((1u << bits) - 1)) return std::nullopt;  // unused bits must be zero
    return out;
}

}  // namespace

std::string base64Encode(std::string_view bytes) { return encode(bytes, kStandard, true); }

std::string base64Encode(std::span<const uint8_t> bytes) {
    return base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string base64UrlEncode(std::string_view bytes) { return encode(bytes, kUrl, false); }

std::optional<std::string> base64Decode(std::string_view text, Base64Padding padding) {
    // Optional accepts the text with or without padding, but padding that is present must still
    // complete its group.
    return decode(text, kStandard, padding == Base64Padding::Required ? Pad::Required : Pad::Optional);
}

std::optional<std::string> base64UrlDecode(std::string_view text) { return decode(text, kUrl, Pad::Never); }

}  // namespace platform
