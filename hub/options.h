#pragma once
// The hub's settings from its command line and, optionally, the game's TOML settings file.
#include <optional>
#include <string>
#include <vector>

#include "hub/hub.h"

namespace brightfield::hub {

struct CommandLine {
    Options options;
    bool help = false;
    bool erase = false;      // "erase --visit ID": remove one visit's data, do not serve
    std::string eraseVisit;  // that visit id
    std::string error;       // not empty: the arguments were refused
};

// Later sources win: built-in defaults, then --settings FILE ([game_server] server_key,
// [image_host] client_id / max_pixels, [hub] listen / data / public_url / operator_key /
// keep_pictures_days / keep_analytics_days / runtime_env and the connection limits, [hub.rates]),
// then the other flags.
CommandLine parseCommandLine(const std::vector<std::string>& args);
const char* usage();

// "127.0.0.1:7350" -> address and port. Accepts "[::1]:7350".
bool splitListen(const std::string& text, std::string& address, uint16_t& port);

}  // namespace brightfield::hub
