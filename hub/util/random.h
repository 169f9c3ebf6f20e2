#pragma once
// Random bytes and ids from the system's cryptographic generator, and the UUID text form.
#include <cstddef>
#include <string>
#include <string_view>

namespace brightfield::hub {

// `count` random bytes; throws std::runtime_error when the generator fails.
std::string randomBytes(size_t count);
std::string randomLetters(size_t count);       // a-z A-Z
std::string randomAlphanumeric(size_t count);  // a-z A-Z 0-9
// A random (version 4) UUID in its lower-case 8-4-4-4-12 text form.
std::string uuidV4();
// True for the 8-4-4-4-12 form with hex digits of either case.
bool isUuid(std::string_view text);

}  // namespace brightfield::hub
