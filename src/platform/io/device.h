#pragma once
// The device: its unique identifier, the tag that stands for it off the tablet, and the
// persistent data folder.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

class Device {
public:
    // --data-dir, else $XDG_DATA_HOME/brightfield, else ~/.local/share/brightfield.
    // Created on first use.
    static const std::filesystem::path& dataPath();
    static void setDataPath(std::filesystem::path dir);

    // --device-id, else an identifier made once and kept in the data folder ("device_id").
    static const std::string& uniqueIdentifier();
    static void setUniqueIdentifier(std::string id);

    // The unique identifier signs the tablet in, so it leaves the tablet only to authenticate.
    // Whatever else needs to tell tablets apart (the analytics records) carries this tag: the
    // identifier under the tablet's own random key (TagKeyFile in the data folder, made on
    // first use, owner-only, never logged or sent). The same on one tablet, of no use for
    // signing in.
    static const std::string& tag();
    // The tag of `deviceId` under `key`: HMAC-SHA256, its first 16 bytes in lower-case hex.
    static std::string tagOf(std::string_view key, std::string_view deviceId);
    // The tag `deviceId` has on the tablet whose data folder is `dir` (tests, and tools that
    // group records by tablet); empty when the folder holds no key.
    static std::string tagIn(const std::filesystem::path& dir, std::string_view deviceId);
    static constexpr const char* TagKeyFile = "tag.key";
};

}  // namespace platform
