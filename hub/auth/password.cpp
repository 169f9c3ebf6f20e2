/*
 * Makes and checks salted password hashes, both by way of derive. The stored text carries its own
 * iteration count and salt, so verifyPassword repeats the derivation with those values and
 * compares the results. Stored text without the expected prefix or separators gives false, while a
 * failed derivation throws.
 */
#include "hub/auth/password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

#include "hub/util/random.h"
#include "platform/base/hex.h"

namespace brightfield::hub {
namespace {

// Applies to new hashes; changing it leaves stored ones verifiable, since they are checked with
// the count they carry.
constexpr int kIterations = 120000;

std::string derive(std::string_view password, std::string_view salt, int iterations) {
    std::string out(32, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), int(salt.size()), iterations,
                          EVP_sha256(), int(out.size()), reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("password hashing failed");
    return out;
}

std::string unhex(std::string_view hex) {
    std::string out;
    // An odd length gives an empty result, which verifyPassword rejects as an empty salt or a hash
    // that is not 32 bytes.
    if (hex.size() % 2) return out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        auto v = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -100;
        };
        int x = v(hex[i]) * 16 + v(hex[i + 1]);
        if (x < 0) return {};
        out += char(x);
    }
    return out;
}

}  // namespace

std::string hashPassword(std::string_view password) {
    std::string salt = randomBytes(16);
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + platform::hexEncode(salt) + "$" +
           platform::hexEncode(derive(password, salt, kIterations));
}

bool verifyPassword(std::string_view password, std::string_view stored) {
    // pbkdf2-sha256$N$salt$hash
    constexpr std::string_view prefix = "pbkdf2-sha256$";
    if (stored.substr(0, prefix.size()) != prefix) return false;
    stored.remove_prefix(prefix.size());
    size_t a = stored.find('$');
    // When the first separator is missing, b becomes npos as well, so the next test covers both.
    size_t b = a == std::string_view::npos ? a : stored.find('$', a + 1);
    if (b == std::string_view::npos) return false;
    int iterations = 0;
    for (char c : stored.substr(0, a)) {
        // The limit is tested before each multiplication, so the largest possible count is
        // 10,000,000 * 10 + 9 = 100,000,009, which fits an int.
        if (c < '0' || c > '9' || iterations > 10'000'000) return false;
        iterations = iterations * 10 + (c - '0');
    }
    std::string salt = unhex(stored.substr(a + 1, b - a - 1));
    std::string hash = unhex(stored.substr(b + 1));
    // The comparison below reads hash.size() bytes from both strings, so the hash must have the 32
    // bytes that derive returns.
    if (iterations < 1 || salt.empty() || hash.size() != 32) return false;
    std::string actual = derive(password, salt, iterations);
    return CRYPTO_memcmp(actual.data(), hash.data(), hash.size()) == 0;
}

}  // namespace brightfield::hub
