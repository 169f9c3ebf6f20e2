/*
 * Turns the argument list into Options by way of one table, whose rows pair an option's help with
 * a setter. The parser finds the row for an argument, fetches a value if the row names one, and
 * calls the setter, which answers with an error text or an empty string. The usage text is built
 * from the same rows, so an option added to the table is both parsed and listed.
 */
#include "app/command_line.h"

#include <cstdlib>

namespace app {
namespace {

// A setter that stores the value in one text field.
std::function<std::string(Options&, const std::string&)> into(std::string Options::*field) {
    // Accepts any text; the parser has already refused an empty value.
    return [field](Options& o, const std::string& v) {
        o.*field = v;
        return std::string();
    };
}
// The value is ignored, since the parser passes "" for a row without a value name. Repeating a
// flag changes nothing.
std::function<std::string(Options&, const std::string&)> flag(bool Options::*field) {
    return [field](Options& o, const std::string&) {
        o.*field = true;
        return std::string();
    };
}

// The whole text must be a number: "2.5" is taken, "2.5s" is refused because strtod stops at the
// "s". An empty text would slip past the *end test, but the parser does not let one through.
std::string setSeconds(Options& o, const std::string& v) {
    char* end = nullptr;
    double s = std::strtod(v.c_str(), &end);
    if (*end || s < 0) return "--seconds needs a number of seconds, not " + v;
    o.seconds = s;
    return {};
}

std::string setClock(Options& o, const std::string& v) {
    if (v == "wall") o.clock = Clock::Wall;
    else if (v == "fixed") o.clock = Clock::Fixed;
    else return "--clock needs wall or fixed, not " + v;
    return {};
}

// Base 10 and whole numbers only: "600" is taken, while "1.5" and "1e3" leave characters unread
// and are refused.
std::string setFrames(Options& o, const std::string& v) {
    char* end = nullptr;
    long long n = std::strtoll(v.c_str(), &end, 10);
    if (*end || n < 0) return "--frames needs a whole number, not " + v;
    o.frames = n;
    return {};
}

}  // namespace

// Built on the first call and kept for the life of the program, so the parser may hold a pointer
// to a row. An empty second text marks a flag; otherwise it names the value in the help. The order
// of the rows is the order of the help lines.
const std::vector<CommandLineOption>& commandLineOptions() {
    static const std::vector<CommandLineOption> options = {
        {{"--headless", "", "run without a window, on the offscreen renderer and a fixed-step clock"},
         flag(&Options::headless)},
        {{"--fullscreen", "", "fill the screen instead of a window, the whole canvas letterboxed"},
         flag(&Options::fullscreen)},
        {{"--kiosk", "",
          "an event stand: fullscreen, no cursor, Escape and closing ignored, links as QR codes; "
          "only [kiosk] exit_chord ends it (as [kiosk] enabled)"},
         flag(&Options::kiosk)},
        {{"--script", "FILE", "play the driver script FILE (taps, waits, expectations) and exit"},
         into(&Options::script)},
        {{"--shots", "DIR", "save a PNG of every scene as it starts, and one at the end, into DIR"},
         into(&Options::shots)},
        {{"--seconds", "S", "stop after S seconds of game time"}, setSeconds},
        {{"--frames", "N", "stop after N frames"}, setFrames},
        {{"--settings", "FILE",
          "the settings file (default: $XDG_CONFIG_HOME/brightfield/settings.toml, "
          "then settings.toml in the data folder)"},
         into(&Options::settings)},
        {{"--check-settings", "", "print the settings in force (secrets masked), try each server, exit"},
         flag(&Options::checkSettings)},
        {{"--data-dir", "DIR", "the folder of pictures, preferences and the device id"},
         into(&Options::dataDir)},
        {{"--device-id", "ID", "use ID as this device's id instead of the stored one"},
         into(&Options::deviceId)},
        {{"--camera", "synthetic|v4l2|FILE", "the camera: a made-up picture, the V4L2 device or an image"},
         into(&Options::camera)},
        {{"--log", "FILE", "also write the log to FILE, each line starting with its UTC time"},
         into(&Options::logFile)},
        {{"--content", "DIR", "read the content (scenes, stories, art) from DIR only"},
         into(&Options::contentDir)},
        {{"--scene", "NAME", "the first scene (default Splash)"}, into(&Options::scene)},
        {{"--clock", "wall|fixed",
          "real time, or a fixed step of 1/60 s a frame (default: fixed when headless)"},
         setClock},
        {{"--version", "", "print the version and exit"}, flag(&Options::version)},
        {{"--help", "", "print this help and exit"}, flag(&Options::help)},
    };
    return options;
}

std::string usage() {
    std::string text = "usage: brightfield [OPTION]...\n";
    std::vector<platform::OptionHelp> lines;
    for (const auto& o : commandLineOptions()) lines.push_back(o.help);
    return text + platform::optionHelpLines(lines);
}

// Stops at the first error. When an option is given twice the later value wins, and --help or
// --version merely sets its flag, so a wrong argument after it still fails the parse.
std::optional<Options> parseCommandLine(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        // The conditional yields a new string in both cases, kept alive by the reference for this
        // turn of the loop. Later messages thus say "--help" for "-h".
        const std::string& a = args[i] == "-h" ? std::string("--help") : args[i];
        const CommandLineOption* option = nullptr;
        for (const auto& c : commandLineOptions())
            if (c.help.name == a) option = &c;
        if (!option) {
            error = "unknown option " + args[i];
            return std::nullopt;
        }
        std::string value;
        if (!option->help.value.empty()) {
            // The next argument is taken as it stands, even if it starts with "--". With "--frames
            // 10 --headless", the value 10 is consumed here by moving i on, so the next turn sees
            // --headless.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = a + " needs a value";
                return std::nullopt;
            }
            value = args[++i];
        }
        error = option->set(o, value);
        if (!error.empty()) return std::nullopt;
    }
    // Checked after the loop so that the order of the two does not matter. Both are optionals, so
    // a limit of 0 counts as given.
    if (o.seconds && o.frames) {
        error = "--seconds and --frames cannot be used together";
        return std::nullopt;
    }
    return o;
}

}  // namespace app
