// A log file's lines each start with their UTC time (ISO 8601 with milliseconds), and the hub's
// data folder without --data follows where the program runs from.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "hub/options.h"
#include "platform/base/iso_time.h"
#include "program_run.h"
#include "support/hub_settings.h"

namespace fs = std::filesystem;

namespace {

// The literal counts milliseconds: 1798120985 whole seconds and a fraction of 123. The second
// check, the epoch itself, needs the fraction padded to three digits.
TEST(LogTime, IsoUtcWithMilliseconds) {
    using namespace std::chrono;
    // 2026-12-24T14:03:05.123Z as seconds since 1970.
    const system_clock::time_point t{milliseconds(1798120985123LL)};
    EXPECT_EQ(platform::isoUtcTime(t), "2026-12-24T14:03:05.123Z");
    EXPECT_EQ(platform::isoUtcTime(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
}

TEST(LogTime, EveryLineOfTheGamesLogFileStartsWithItsTime) {
    const fs::path dir = freshDir("log");
    const fs::path settings = dir / "settings.toml", log = dir / "game.log";
    testsupport::writeHubSettings(settings, 9, "k");  // a port nothing serves on: offline, quickly
    ProgramRun run =
        runProgram({BF_GAME_PROGRAM, "--headless", "--frames", "30", "--settings", settings.string(),
                    "--data-dir", (dir / "data").string(), "--log", log.string()},
                   {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::ifstream in(log);
    // After the time come one space and a character that is not blank, so
    // "2026-12-24T14:03:05.123Z Settings" matches, while an empty line, or the second line of a
    // message written without its own time, does not.
    const std::regex timed(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \S.*)");
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines)
        EXPECT_TRUE(std::regex_match(line, timed)) << line;
    // A missing or empty log file would get through the loop unchecked.
    EXPECT_GT(lines, 0);
    // Standard error keeps the bare lines.
    const auto errLines = linesOf(run.err);
    // Whole lines are compared, so a time in front of this one would make the search fail.
    EXPECT_NE(std::find(errLines.begin(), errLines.end(), "Settings from " + settings.string()),
              errLines.end())
        << run.err;
    fs::remove_all(dir);
}

TEST(HubDataFolder, InstalledProgramsUseVarLibOthersTheXdgDataFolder) {
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // The values are copied because setenv may invalidate what getenv returned. From here on the
    // two pointers only tell whether a variable was set.
    const std::string savedData = oldData ? oldData : "", savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", "/home/kiosk", 1);
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    struct Case {
        const char* executable;
        bool xdgSet;
        const char* folder;
    };
    // The folder of the executable decides first: under /usr and /opt the result is /var/lib even
    // with XDG_DATA_HOME set. The build folder's two cases differ only in that variable, and
    // without it the path is built from HOME.
    for (const Case& c :
         {Case{"/usr/bin/brightfield-hub", true, "/var/lib/brightfield-hub"},
          Case{"/usr/local/bin/brightfield-hub", false, "/var/lib/brightfield-hub"},
          Case{"/opt/brightfield/bin/brightfield-hub", true, "/var/lib/brightfield-hub"},
          Case{"/home/kiosk/src/build/bin/brightfield-hub", true, "/srv/data/brightfield-hub"},
          Case{"/home/kiosk/src/build/bin/brightfield-hub", false,
               "/home/kiosk/.local/share/brightfield-hub"}}) {
        if (c.xdgSet) ::setenv("XDG_DATA_HOME", "/srv/data", 1);
        else ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(brightfield::hub::defaultDataDir(c.executable), c.folder) << c.executable;
        // An empty command line has to arrive at the same default.
        EXPECT_EQ(brightfield::hub::parseCommandLine({}, c.executable).options.dataDir, c.folder);
    }
    // An explicit --data wins, even for an installed program.
    EXPECT_EQ(brightfield::hub::parseCommandLine({"--data", "d"}, "/usr/bin/brightfield-hub").options.dataDir,
              "d");
    // Tests in one process share the environment, so a variable that was not set before is removed
    // again and not left at the last value.
    if (oldData) ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
