#pragma once
// Base64 (RFC 4648), no line breaks, in two alphabets:
//   standard  A-Z a-z 0-9 + /   padded with "=" (bodies, Basic authorization)
//   base64url A-Z a-z 0-9 - _   never padded (tokens, cursors)
// Decoding takes only the canonical form: characters of the alphabet, no blanks, "=" only
// at the end and only where it completes a group of four, a lone sixth of a byte never, and
// the unused bits of the last character zero. Anything else is nullopt.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

std::string base64Encode(std::string_view bytes);
std::string base64Encode(std::span<const uint8_t> bytes);
std::string base64UrlEncode(std::string_view bytes);

// Whether a standard text must end in its padding, or may leave it out.
enum class Base64Padding { Required, Optional };

// The bytes of a standard Base64 text (in a string, as the bytes are any bytes), or nullopt.
std::optional<std::string> base64Decode(std::string_view text,
                                        Base64Padding padding = Base64Padding::Required);
// The bytes of an unpadded base64url text (a "=" makes it invalid), or nullopt.
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace platform
