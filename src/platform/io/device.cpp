/*
 * Works out and caches three values for the process: the data folder, the device identifier and
 * the tag derived from it. The identifier and the tag's key are read from files in that folder and
 * made when they are missing. The tag needs both, so tag() goes through dataPath() and
 * uniqueIdentifier(), and each setter clears the cached values that depend on what it changes. The
 * cache has no lock.
 */
#include "platform/io/device.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "platform/base/hex.h"
#include "platform/base/log.h"
#include "platform/io/keyed_hash.h"

namespace platform {
namespace fs = std::filesystem;
namespace {
// An empty member means "not worked out yet"; clearing one makes the next getter load or compute
// it again.
struct State {
    fs::path data;
    std::string id;
    std::string tag;
};
State& st() {
    static State s;
    return s;
}

std::string randomId() {
    std::random_device rd;
    std::uniform_int_distribution<int> d(0, 15);
    const char* hex = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 32; ++i) s += hex[d(rd)];
    return s;
}

constexpr size_t TagKeyBytes = 32;

// The key kept in `file` as hex digits; empty when there is none or it is not a whole key.
std::string readTagKey(const fs::path& file) {
    std::ifstream in(file);
    std::string digits;
    // getline drops the line feed, so a whole key is exactly 64 digits; a file with CRLF line ends
    // gives 65 and is refused.
    if (!in || !std::getline(in, digits) || digits.size() != TagKeyBytes * 2) return {};
    std::string key;
    for (size_t i = 0; i < digits.size(); i += 2) {
        int high = hexDigitValue(digits[i]), low = hexDigitValue(digits[i + 1]);
        if (high < 0 || low < 0) return {};
        // The digits "a7" give 10 * 16 + 7 = 167, one byte of the key.
        key += static_cast<char>(high * 16 + low);
    }
    return key;
}

// A new random key, written to `file` readable by the owner only. When the file cannot be
// written the key still serves this run (logged; the key itself never is).
std::string makeTagKey(const fs::path& file) {
    std::string key(TagKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size())) != 1) {
        std::random_device rd;
        for (char& c : key) c = static_cast<char>(rd());
    }
    const std::string text = hexEncode(key) + "\n";
    // Written under a second name and renamed only once complete, so `file` itself is never seen
    // half written.
    const fs::path part = file.string() + ".part";
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The mode given to open() counts only when it creates the file; fchmod also narrows a
    // leftover ".part". A short write counts as a failure.
    bool written = fd >= 0 && ::fchmod(fd, 0600) == 0 &&
                   ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close() stands first in the condition so that it runs even when the write has failed.
    if (fd >= 0) written = ::close(fd) == 0 && written;
    std::error_code ec;
    if (written) fs::rename(part, file, ec);
    if (!written || ec) {
        fs::remove(part, ec);
        log("Device: cannot store the tag key in " + file.string() + "; this run uses a key of its own");
    }
    return key;
}
}  // namespace

const fs::path& Device::dataPath() {
    auto& s = st();
    if (s.data.empty()) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        if (xdg && *xdg) s.data = fs::path(xdg) / "brightfield";
        else if (home && *home) s.data = fs::path(home) / ".local" / "share" / "brightfield";
        else s.data = fs::temp_directory_path() / "brightfield";
    }
    // Runs on each call, so a folder removed meanwhile is made again. An error is dropped here and
    // shows up when a caller opens its file.
    std::error_code ec;
    fs::create_directories(s.data, ec);
    return s.data;
}

// Call this before setUniqueIdentifier(): it also forgets an identifier set by hand.
void Device::setDataPath(fs::path dir) {
    st().data = std::move(dir);
    st().id.clear();  // the stored identifier and the tag's key belong to the folder
    st().tag.clear();
}

const std::string& Device::uniqueIdentifier() {
    State& s = st();
    if (s.id.empty()) {
        fs::path file = dataPath() / "device_id";
        std::string stored;
        {
            std::ifstream in(file);
            if (in) std::getline(in, stored);
        }
        // An empty first line is treated like a missing file: a new identifier is made and stored.
        if (!stored.empty()) {
            s.id = stored;
        } else {
            s.id = randomId();
            std::ofstream out(file);
            if (out) out << s.id << '\n';
            else log("Device: cannot store the device identifier in " + file.string());
        }
    }
    return st().id;
}

// Kept in memory only; the "device_id" file is left as it is.
void Device::setUniqueIdentifier(std::string id) {
    st().id = std::move(id);
    st().tag.clear();
}

std::string Device::tagOf(std::string_view key, std::string_view deviceId) {
    return hexEncode(hmacSha256(key, deviceId).substr(0, 16));
}

// Only reads: unlike tag(), it makes no key and leaves the cached values alone.
std::string Device::tagIn(const fs::path& dir, std::string_view deviceId) {
    const std::string key = readTagKey(dir / TagKeyFile);
    return key.empty() ? std::string() : tagOf(key, deviceId);
}

const std::string& Device::tag() {
    State& s = st();
    if (s.tag.empty()) {
        const fs::path file = dataPath() / TagKeyFile;
        std::string key = readTagKey(file);
        if (key.empty()) {
            std::error_code ec;
            // Tells a damaged key file, which is logged, from a missing one, which is normal on
            // first use.
            if (fs::exists(file, ec))
                log("Device: " + file.string() + " holds no tag key; a new one is made");
            key = makeTagKey(file);
        }
        s.tag = tagOf(key, uniqueIdentifier());
    }
    return s.tag;
}

}  // namespace platform
