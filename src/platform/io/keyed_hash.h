#pragma once
// A keyed hash (HMAC-SHA256, through OpenSSL): a value that stands for a secret text without
// letting anyone who lacks the key find the text again or make the value.
#include <string>
#include <string_view>

namespace platform {

// The 32 bytes of HMAC-SHA256 of `message` under `key`.
std::string hmacSha256(std::string_view key, std::string_view message);

}  // namespace platform
