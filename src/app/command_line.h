#pragma once
// The program's command line: brightfield [OPTION]..., each option one row of
// commandLineOptions() (its name, its value, its help line and what it sets).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/program_info.h"

namespace app {

// The game's clock: real time, or a fixed step of 1/60 s a frame (frames race ahead).
// Unset: fixed when headless, real time in a window.
enum class Clock { Default, Wall, Fixed };

struct Options {
    bool headless = false;
    bool fullscreen = false;
    bool kiosk = false;  // as [kiosk] enabled
    std::string script;
    std::string shots;
    std::optional<double> seconds;
    std::optional<long long> frames;
    std::string settings;
    std::string dataDir;
    std::string deviceId;
    std::string camera;
    std::string logFile;
    std::string contentDir;  // overrides the content folders
    std::string scene = "Splash";
    Clock clock = Clock::Default;
    bool help = false;
    bool version = false;
    bool checkSettings = false;  // print the settings in force, try each server, exit
};

// One option: its --help line and what it does to Options with its value ("" for a flag).
// `set` returns an error text, empty when the value is taken.
struct CommandLineOption {
    platform::OptionHelp help;
    std::function<std::string(Options&, const std::string&)> set;
};
const std::vector<CommandLineOption>& commandLineOptions();

// nullopt with `error` set when the arguments are wrong.
std::optional<Options> parseCommandLine(const std::vector<std::string>& args, std::string& error);
std::string usage();

}  // namespace app
