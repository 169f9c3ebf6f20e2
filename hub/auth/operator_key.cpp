/*
 * Supplies the operator key and compares a given key with it. A configured key wins; otherwise the
 * key file is read, and a new key is made when that file is missing or its first line is too
 * short. A new key is written to a second file, synced, and only then renamed into place.
 */
#include "hub/auth/operator_key.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "hub/util/random.h"
#include "platform/base/hex.h"

namespace brightfield::hub {

OperatorKey loadOrCreateOperatorKey(const std::filesystem::path& dataDir, std::string_view configured) {
    if (!configured.empty()) return {std::string(configured), {}, false};
    const auto path = dataDir / "operator.key";
    {
        std::ifstream in(path);
        std::string line;
        // A generated key has 48 characters, two hex digits for each of 24 bytes, so it passes
        // this length check at the next start.
        if (in && std::getline(in, line) && line.size() >= 32) return {line, path, false};
    }
    const std::string key = platform::hexEncode(randomBytes(24));
    // A leftover of this name from an interrupted start has to be unlinked first, because O_EXCL
    // refuses an existing file.
    const auto temp = dataDir / "operator.key.new";
    ::unlink(temp.c_str());
    // Made owner-only from the start: the key is never readable by others, not even briefly.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write the operator key in " + dataDir.string());
    const std::string text = key + "\n";
    bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    std::error_code ec;
    if (written) std::filesystem::rename(temp, path, ec);
    if (!written || ec) {
        std::filesystem::remove(temp, ec);
        throw std::runtime_error("cannot store the operator key in " + dataDir.string());
    }
    return {key, path, true};
}

bool sameKey(std::string_view given, std::string_view key) {
    // Without this test an empty given key would match an empty key.
    if (key.empty()) return false;
    if (given.size() != key.size()) {
        CRYPTO_memcmp(key.data(), key.data(), key.size());  // the same work as a compare
        return false;
    }
    return CRYPTO_memcmp(given.data(), key.data(), key.size()) == 0;
}

}  // namespace brightfield::hub
