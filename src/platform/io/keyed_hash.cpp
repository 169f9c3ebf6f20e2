/*
 * One call to OpenSSL's one-shot MAC function fills a stack buffer, and the raw bytes, not hex
 * text, come back as a string; a failed call gives an empty string.
 */
#include "platform/io/keyed_hash.h"

#include <openssl/evp.h>

namespace platform {

std::string hmacSha256(std::string_view key, std::string_view message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t size = 0;
    char digestName[] = "SHA256";
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, digestName, nullptr, key.data(), key.size(),
                   reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
                   sizeof digest, &size))
        return {};
    return std::string(reinterpret_cast<const char*>(digest), size);
}

}  // namespace platform
