#pragma once
// The settings file of a game run against a hub on a loopback port: the game server, the
// image host and the analytics sink all at that port, the game's own hub off.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

inline bool writeHubSettings(const std::filesystem::path& file, uint16_t port, const std::string& serverKey) {
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    std::ofstream out(file);
    out << "[game_server]\nprotocol = \"http\"\nhost = \"127.0.0.1\"\nport = " << port << "\nserver_key = \""
        << serverKey << "\"\n[image_host]\nbase_url = \"" << base << "\"\n[analytics]\nurl = \"" << base
        << "/analytics\"\n[hub]\nembedded = false\n";
    return bool(out);
}

}  // namespace testsupport
