#pragma once
// The program's command line:
// brightfield [--headless] [--fullscreen] [--kiosk] [--script FILE] [--shots DIR] [--seconds S | --frames N]
//             [--settings FILE] [--data-dir DIR] [--device-id ID] [--camera synthetic|v4l2|FILE]
//             [--log FILE] [--content DIR] [--scene NAME] [--clock wall|fixed]
#include <optional>
#include <string>
#include <vector>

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
};

// nullopt with `error` set when the arguments are wrong.
std::optional<Options> parseCommandLine(const std::vector<std::string>& args, std::string& error);
const char* usage();

}  // namespace app
