#pragma once
// The device: its unique identifier and the persistent data folder.
#include <filesystem>
#include <string>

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
};

}  // namespace platform
