/*
 * Turns bytes from OpenSSL's generator into letters, alphanumeric strings and version 4 UUIDs, and
 * checks the UUID form. The generators all draw through randomBytes, so a failure reaches the
 * caller as its exception instead of as predictable output.
 */
#include "hub/util/random.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "platform/base/hex.h"

namespace brightfield::hub {
namespace {

std::string randomFrom(size_t count, std::string_view alphabet) {
    std::string out;
    out.reserve(count);
    // Rejection sampling keeps every symbol equally likely.
    const unsigned limit = 256 - 256 % alphabet.size();
    while (out.size() < count) {
        // With 52 letters the limit is 208, so about a fifth of the bytes are dropped. Drawing
        // double usually suffices in one round, and the loop draws again if not.
        std::string bytes = randomBytes(count * 2);
        for (unsigned char b : bytes) {
            if (b < limit) out += alphabet[b % alphabet.size()];
            if (out.size() == count) break;
        }
    }
    return out;
}

}  // namespace

std::string randomBytes(size_t count) {
    std::string out(count, '\0');
    if (count && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) != 1)
        throw std::runtime_error("the system's random generator failed");
    return out;
}

std::string randomLetters(size_t count) {
    return randomFrom(count, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

std::string randomAlphanumeric(size_t count) {
    return randomFrom(count, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
}

std::string uuidV4() {
    std::string b = randomBytes(16);
    // The high half of byte 6 becomes the version digit 4; the top bits of byte 8 become 10, so
    // that digit is 8, 9, a or b.
    b[6] = char((uint8_t(b[6]) & 0x0F) | 0x40);
    b[8] = char((uint8_t(b[8]) & 0x3F) | 0x80);
    std::string h = platform::hexEncode(b);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
           h.substr(20);
}

bool isUuid(std::string_view t) {
    if (t.size() != 36) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? t[i] != '-' : platform::hexDigitValue(t[i]) < 0) return false;
    }
    return true;
}

}  // namespace brightfield::hub
