#pragma once
// Percent-encoding (RFC 3986) as URLs and application/x-www-form-urlencoded bodies write it.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Letters, digits and - . _ ~ stay; every other byte, the space too, is %XX (upper-case hex).
std::string percentEncode(std::string_view text);

// Every %XX back to its byte (either case of hex). With `plusIsSpace` (form bodies and query
// strings) a "+" is a space; otherwise it stays. A "%" without two hex digits: nullopt.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);

}  // namespace platform
