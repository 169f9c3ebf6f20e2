#pragma once
// Small text helpers shared by the hub's parts: Base64, URL forms, random ids, UTF-8.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brightfield::hub {

// Standard Base64 with "=" padding.
std::string base64Encode(std::string_view bytes);
// Standard alphabet; padding optional; whitespace is not accepted. Empty result on error.
std::optional<std::string> base64Decode(std::string_view text);
// URL-safe alphabet without padding (JWT).
std::string base64UrlEncode(std::string_view bytes);
std::optional<std::string> base64UrlDecode(std::string_view text);

// Percent-decoding; `plusIsSpace` for form bodies and query strings.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);
std::string percentEncode(std::string_view text);

// "a=1&b=2" into a multimap-like list, in order. Malformed escapes make the whole form invalid.
using FormFields = std::vector<std::pair<std::string, std::string>>;
std::optional<FormFields> parseForm(std::string_view text);
// First value of a field, if present.
const std::string* formValue(const FormFields& fields, std::string_view name);

// Random bytes from the system's cryptographic generator.
std::string randomBytes(size_t count);
std::string randomLetters(size_t count);            // a-z A-Z
std::string randomAlphanumeric(size_t count);       // a-z A-Z 0-9
std::string uuidV4();
bool isUuid(std::string_view text);

std::string hexEncode(std::string_view bytes);
std::string toLower(std::string_view text);

// Replaces invalid UTF-8 sequences by U+FFFD.
std::string sanitizeUtf8(std::string_view text);
// Number of code points of valid UTF-8 text (bytes of invalid sequences count one each).
size_t utf8Length(std::string_view text);
bool hasControlCharacters(std::string_view text);

int64_t unixMillis();
int64_t unixSeconds();
// "2006-01-02T15:04:05Z"
std::string rfc3339(int64_t unixSeconds);

}  // namespace brightfield::hub
