// brightfield --check-settings as a real process: against a real hub on a loopback port every
// server answers (exit 0), against a closed port each says what failed (exit 1); secrets are
// shown as "****" and never in clear.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "program_run.h"
#include "support/child_process.h"
#include "support/hub_settings.h"

namespace fs = std::filesystem;

namespace {

// The hub and the settings file both get this key, so one search in the program's output shows
// whether it leaked.
const char* const kKey = "check-settings-key-51";

// A file that does not exist yet reads as an empty text, which the wait for the hub's port relies
// on.
std::string readText(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A loopback port nothing listens on (bound once, then closed).
uint16_t closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, so bind makes the kernel pick a free one and
    // getsockname then tells which. listen is never called.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

ProgramRun checkSettings(const fs::path& dir, uint16_t port) {
    // The port is part of the name, so runs against different ports keep separate settings files
    // in one folder.
    const fs::path file = dir / ("settings-" + std::to_string(port) + ".toml");
    testsupport::writeHubSettings(file, port, kKey);
    return runProgram({BF_GAME_PROGRAM, "--check-settings", "--settings", file.string(), "--data-dir",
                       (dir / "game").string()},
                      {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
}

TEST(CheckSettings, EveryServerOfARealHubAnswers) {
    const fs::path dir = freshDir("check");
    testsupport::ChildProcess hub;
    ASSERT_TRUE(hub.start(
        {BF_HUB_PROGRAM, "--listen", "127.0.0.1:0", "--data", (dir / "hub").string(), "--server-key", kKey},
        testsupport::inheritedEnvironment(), dir, dir / "hub.out"));
    uint16_t port = 0;
    // Waits at most 400 times 25 ms, about 10 seconds, for the hub to report the port it got for
    // its request of port 0.
    for (int i = 0; i < 400 && !port; ++i) {
        std::string out = readText(dir / "hub.out");
        if (size_t at = out.find("listening on 127.0.0.1:");
            at != std::string::npos && out.find('\n', at) != std::string::npos)
            port = uint16_t(std::stoi(out.substr(at + 23)));
        else std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_NE(port, 0) << readText(dir / "hub.out");

    ProgramRun run = checkSettings(dir, port);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    for (const std::string& verdict : {"game server " + base + "/healthcheck: ok",
                                       "image host " + base + ": ok", "analytics " + base + "/analytics: ok"})
        EXPECT_NE(run.out.find(verdict + "\n"), std::string::npos) << verdict << "\n" << run.out;
    EXPECT_NE(run.out.find("[game_server] server_key = \"****\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[game_server] port = " + std::to_string(port)), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(kKey), std::string::npos);
    EXPECT_EQ(run.err.find(kKey), std::string::npos);
    hub.terminate();
    fs::remove_all(dir);
}

TEST(CheckSettings, AClosedPortFailsEachServerWithExitOne) {
    const fs::path dir = freshDir("closed");
    ProgramRun run = checkSettings(dir, closedPort());
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    int verdicts = 0;
    // A verdict line is known by how it begins. No line can begin with two of the three names, so
    // each counts at most once.
    for (const auto& line : linesOf(run.out)) {
        for (const char* server : {"game server ", "image host ", "analytics "})
            if (line.rfind(server, 0) == 0) {
                ++verdicts;
                EXPECT_EQ(line.find(": ok"), std::string::npos) << line;
                EXPECT_GT(line.size(), line.find(": ") + 2) << "no reason given: " << line;
            }
    }
    // Without this count, a run that printed no verdicts at all would pass the checks in the loop.
    EXPECT_EQ(verdicts, 3) << run.out;
    fs::remove_all(dir);
}

}  // namespace
