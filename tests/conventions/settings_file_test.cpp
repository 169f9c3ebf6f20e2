// The settings file: a fault (unreadable, TOML syntax, unknown key, wrong type) stops the game
// and the hub with exit 2 and a message naming the file and the line; and where the game looks
// for the file when --settings is not given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/base/log.h"
#include "platform/io/device.h"
#include "platform/io/settings.h"
#include "program_run.h"

namespace fs = std::filesystem;

namespace {

struct Fault {
    const char* name;
    const char* file;
    const char* text;  // nullptr: the file is missing
    const char* says;  // besides "FILE:LINE:"
    // 0 means that no line applies, and then only the file name and a colon are expected.
    int line;
};

const Fault kFaults[] = {
    {"unreadable", "missing", nullptr, "cannot read the settings file", 0},
    {"syntax", "syntax", "# a kiosk\n[hub\nlisten = \"127.0.0.1:7350\"\n", "", 2},
    {"unknown key", "unknown_key", "# a kiosk\n[hub]\n\nlisten_on = \"127.0.0.1:7350\"\n",
     "unknown key [hub] listen_on", 4},
    {"wrong type", "wrong_type", "[hub]\nkeep_pictures_days = \"seven\"\n",
     "[hub] keep_pictures_days must be", 2},
};

void expectFault(const ProgramRun& run, const fs::path& file, const Fault& f, const char* program) {
    EXPECT_EQ(run.status, 2) << program << " " << f.name << ": " << run.err;
    // For example "unknown_key.toml:4:" at the end of the full path, or "missing.toml:" for the
    // file that cannot be read.
    const std::string where =
        f.line ? file.string() + ":" + std::to_string(f.line) + ":" : file.string() + ":";
    EXPECT_NE(run.err.find(where), std::string::npos) << program << " " << f.name << ": " << run.err;
    EXPECT_NE(run.err.find(f.says), std::string::npos) << program << " " << f.name << ": " << run.err;
}

TEST(SettingsFile, FaultsStopTheGameAndTheHubNamingFileAndLine) {
    const fs::path dir = freshDir("faults");
    for (const Fault& f : kFaults) {
        const fs::path file = dir / (std::string(f.file) + ".toml");
        // The file without a text is never created, and the fresh folder holds no older one. The
        // temporary stream closes at the end of the statement, so the text is on disk before a
        // program starts.
        if (f.text) std::ofstream(file) << f.text;
        expectFault(runProgram({BF_GAME_PROGRAM, "--headless", "--frames", "1", "--data-dir",
                                (dir / "game").string(), "--settings", file.string()}),
                    file, f, "brightfield");
        expectFault(runProgram({BF_HUB_PROGRAM, "--listen", "127.0.0.1:0", "--data", (dir / "hub").string(),
                                "--settings", file.string()}),
                    file, f, "brightfield-hub");
    }
    fs::remove_all(dir);
}

TEST(SettingsFile, TheGameRefusesAnUnknownSectionAndAKeyOutsideOne) {
    // In the second text no section header comes before the key, so it belongs to none, although
    // port is a known key inside [game_server].
    for (const char* text : {"[kiosks]\nidle_seconds = 5\n", "port = 7350\n"})
        EXPECT_THROW(platform::Settings::parse(text, "s.toml"), platform::SettingsError) << text;
}

// XDG_CONFIG_HOME (else ~/.config) first, then the data folder, then the defaults; --settings
// before all of them.
TEST(SettingsFile, SearchOrder) {
    platform::Log::setQuiet(true);
    const fs::path dir = freshDir("order");
    const fs::path config = dir / "config", home = dir / "home", data = dir / "data";
    fs::create_directories(config / "brightfield");
    fs::create_directories(home / ".config" / "brightfield");
    fs::create_directories(data);
    platform::Device::setDataPath(data);
    // Each file gets a port of its own, so the loaded port tells which file was read: 9001 the
    // data folder, 9002 ~/.config, 9003 XDG_CONFIG_HOME, 9004 the given file.
    auto write = [](const fs::path& file, int port) {
        std::ofstream(file) << "[game_server]\nport = " << port << "\n";
    };
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copied before setenv runs, which may invalidate the pointers.
    std::string savedConfig = oldConfig ? oldConfig : "", savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.c_str(), 1);

    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(platform::Settings::load("").gameServer.port, 7350);  // nothing anywhere: the defaults
    EXPECT_EQ(platform::Settings::currentFile(), "");
    write(data / "settings.toml", 9001);
    EXPECT_EQ(platform::Settings::load("").gameServer.port, 9001);
    write(home / ".config" / "brightfield" / "settings.toml", 9002);
    EXPECT_EQ(platform::Settings::load("").gameServer.port, 9001);  // ~/.config only without XDG_CONFIG_HOME
    write(config / "brightfield" / "settings.toml", 9003);
    // The files written earlier are still there, so this one has to win over them and not merely
    // be found.
    EXPECT_EQ(platform::Settings::load("").gameServer.port, 9003);
    EXPECT_EQ(platform::Settings::currentFile(), (config / "brightfield" / "settings.toml").string());
    ::unsetenv("XDG_CONFIG_HOME");
    // With the variable gone, ~/.config comes into play and goes before the data folder, whose
    // file still says 9001.
    EXPECT_EQ(platform::Settings::load("").gameServer.port, 9002);
    write(dir / "given.toml", 9004);
    EXPECT_EQ(platform::Settings::load((dir / "given.toml").string()).gameServer.port, 9004);
    // A named file that is missing is an error. The search does not fall back to the other files,
    // though they exist.
    EXPECT_THROW(platform::Settings::load((dir / "missing.toml").string()), platform::SettingsError);
    EXPECT_EQ(platform::Settings::current().gameServer.port,
              9004);  // a fault leaves the settings as they were

    // No else is needed here, because the variable was already removed above.
    if (oldConfig) ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
    fs::remove_all(dir);
}

}  // namespace
