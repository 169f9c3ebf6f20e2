#pragma once
// Base64 with the standard alphabet (A-Z a-z 0-9 + /), padded with "=", no line breaks.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string base64Encode(std::span<const uint8_t> bytes);
std::string base64Encode(std::string_view bytes);

// Only the canonical form is accepted: a multiple of four characters from the alphabet, at
// most two "=" and only at the end, unused bits zero. No blanks or line breaks. nullopt else.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

}  // namespace platform
