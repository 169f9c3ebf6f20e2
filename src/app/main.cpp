// brightfield: the game. Options as in app/command_line.h; exit 2 on a wrong command line or
// settings file.
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/command_line.h"
#include "platform/base/program_info.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = app::parseCommandLine(args, error);
    if (!options) {
        std::fprintf(stderr, "brightfield: %s\n(brightfield --help lists the options)\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(app::usage().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::fputs(platform::versionText("brightfield").c_str(), stdout);
        return 0;
    }
    return app::runApp(*options);
}
