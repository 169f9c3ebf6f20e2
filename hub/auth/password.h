#pragma once
// Password hashes: PBKDF2-HMAC-SHA256 with a random salt, stored as
// "pbkdf2-sha256$ITERATIONS$SALT$HASH" (hex).
#include <string>
#include <string_view>

namespace brightfield::hub {

std::string hashPassword(std::string_view password);
bool verifyPassword(std::string_view password, std::string_view stored);

}  // namespace brightfield::hub
