#pragma once
// Small string helpers. Case is ASCII case only: letters outside A-Z and bytes of other
// characters are left as they are, whatever the process's locale.
#include <string>
#include <string_view>

namespace platform {

constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The text with A-Z turned to a-z.
std::string lower(std::string_view text);

// Equal, or `text` begins with `prefix`, when case is not counted.
bool equalsNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view prefix);

// True when a byte is below U+0020 or is U+007F (DEL).
bool hasControlCharacters(std::string_view text);

}  // namespace platform
