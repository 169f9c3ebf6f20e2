#pragma once
// The hub's settings from its command line (one row of commandLineOptions() per option) and,
// optionally, the game's TOML settings file (a fault there names the file and the line).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hub/hub.h"
#include "platform/base/program_info.h"

namespace brightfield::hub {

struct CommandLine {
    Options options;
    bool help = false;
    bool version = false;
    bool erase = false;      // "erase --visit ID": remove one visit's data, do not serve
    std::string eraseVisit;  // that visit id
    std::string error;       // not empty: the arguments were refused
};

// One option: its --help line and what it does with its value ("" for a flag); `set` returns
// an error text, empty when the value is taken.
struct HubOption {
    platform::OptionHelp help;
    std::function<std::string(CommandLine&, const std::string&)> set;
};
const std::vector<HubOption>& commandLineOptions();

// Later sources win: built-in defaults, then --settings FILE ([game_server] server_key,
// [image_host] client_id / max_pixels, [hub] listen / data / name / public_url / operator_key /
// keep_pictures_days / keep_analytics_days / runtime_env and the connection limits, [hub.rates];
// any other [hub] key but the game's `embedded` is refused), then the other flags. `executable` is the
// program's own path, for the default data folder.
CommandLine parseCommandLine(const std::vector<std::string>& args, const std::string& executable = "");
std::string usage();

// The data folder without --data or [hub] data: /var/lib/brightfield-hub for a program installed
// under /usr or /opt, else $XDG_DATA_HOME/brightfield-hub (~/.local/share/brightfield-hub).
std::string defaultDataDir(const std::string& executable);

// "127.0.0.1:7350" -> address and port. Accepts "[::1]:7350".
bool splitListen(const std::string& text, std::string& address, uint16_t& port);

}  // namespace brightfield::hub
