#include "app/command_line.h"

#include <cstdlib>

namespace app {

const char* usage() {
    return "usage: brightfield [--headless] [--fullscreen] [--kiosk] [--script FILE] [--shots DIR]\n"
           "                   [--seconds S | --frames N] [--settings FILE] [--data-dir DIR]\n"
           "                   [--device-id ID] [--camera synthetic|v4l2|FILE] [--log FILE]\n"
           "                   [--content DIR] [--scene NAME] [--clock wall|fixed]\n";
}

std::optional<Options> parseCommandLine(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") o.headless = true;
        else if (a == "--fullscreen") o.fullscreen = true;
        else if (a == "--kiosk") o.kiosk = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--script") {
            if (!value(o.script)) return std::nullopt;
        } else if (a == "--shots") {
            if (!value(o.shots)) return std::nullopt;
        } else if (a == "--settings") {
            if (!value(o.settings)) return std::nullopt;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return std::nullopt;
        } else if (a == "--device-id") {
            if (!value(o.deviceId)) return std::nullopt;
        } else if (a == "--camera") {
            if (!value(o.camera)) return std::nullopt;
        } else if (a == "--log") {
            if (!value(o.logFile)) return std::nullopt;
        } else if (a == "--content") {
            if (!value(o.contentDir)) return std::nullopt;
        } else if (a == "--scene") {
            if (!value(o.scene)) return std::nullopt;
        } else if (a == "--clock") {
            if (!value(v)) return std::nullopt;
            if (v == "wall") o.clock = Clock::Wall;
            else if (v == "fixed") o.clock = Clock::Fixed;
            else {
                error = "--clock needs wall or fixed, not " + v;
                return std::nullopt;
            }
        } else if (a == "--seconds" || a == "--frames") {
            if (!value(v)) return std::nullopt;
            char* end = nullptr;
            if (a == "--seconds") {
                double s = std::strtod(v.c_str(), &end);
                if (*end || s < 0) {
                    error = "--seconds needs a number of seconds, not " + v;
                    return std::nullopt;
                }
                o.seconds = s;
            } else {
                long long n = std::strtoll(v.c_str(), &end, 10);
                if (*end || n < 0) {
                    error = "--frames needs a whole number, not " + v;
                    return std::nullopt;
                }
                o.frames = n;
            }
        } else {
            error = "unknown option " + a;
            return std::nullopt;
        }
    }
    if (o.seconds && o.frames) {
        error = "--seconds and --frames cannot be used together";
        return std::nullopt;
    }
    return o;
}

}  // namespace app
