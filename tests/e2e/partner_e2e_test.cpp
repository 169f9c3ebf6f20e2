// End-to-end partner games: two game processes (their own device ids, data folders and
// synthetic cameras) play driver scripts against one brightfield-hub process. The scripts
// meet through the server only: each waits, with time-outs, for what the other's actions
// make appear (the partner entry, the prompt, the dialogue). Afterwards the logs, the
// screenshots and the analytics records stored by the hub are checked. The games run on the
// wall clock, as the two devices' clocks do, so one device's waits measure the other's
// progress: in a window on SDL's dummy video driver, or headless with --clock wall.
//
// With BF_E2E_NAKAMA_HOST set (and BF_E2E_NAKAMA_PORT, BF_E2E_NAKAMA_KEY, optionally
// BF_E2E_NAKAMA_SCHEME), the partner game also runs against that Nakama server, which must
// run the server module of hub/modules; the hub then serves only the pictures and analytics.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "../support/child_process.h"
#include "../support/log_file.h"
#include "../support/stored_analytics.h"
#include "platform/io/device.h"

namespace fs = std::filesystem;

namespace {

using Record = testsupport::AnalyticsRecord;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Device {
    std::string name;  // "a" or "b"
    fs::path dir;
    std::string log;
    int exitCode = -1;
    bool ended = false;
    std::string output;  // stdout and stderr (the driver's failure line)
};

struct Server {
    std::string scheme = "http", host = "127.0.0.1", key;
    int port = 0;
};

class PartnerGame : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("bf_partner_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        hub.terminate();
        // Kept for a look at the screenshots when asked (BF_E2E_KEEP) or when something failed.
        if (!HasFailure() && !std::getenv("BF_E2E_KEEP")) fs::remove_all(dir);
        else std::printf("partner game files kept in %s\n", dir.c_str());
    }

    void startHub(int tokenLifetime = 60) {
        fs::path out = dir / "hub.out";
        ASSERT_TRUE(hub.start({BF_HUB_PROGRAM, "--listen", "127.0.0.1:0", "--data", (dir / "hub").string(),
                               "--modules", BF_HUB_MODULES, "--server-key", hubKey, "--token-lifetime",
                               std::to_string(tokenLifetime), "--threads", "4"},
                              {}, dir, out));
        // "listening on 127.0.0.1:PORT"
        for (int i = 0; i < 200 && hubPort == 0; ++i) {
            std::string text = readFile(out);
            auto at = text.find("listening on ");
            auto end = text.find('\n', at);
            if (at != std::string::npos && end != std::string::npos)
                hubPort = std::stoi(text.substr(text.rfind(':', end) + 1, end));
            else std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(hubPort, 0) << readFile(out);
        gameServer = {"http", "127.0.0.1", hubKey, hubPort};
    }

    // Both devices play their scripts at the same time; `mode` are the program's options for
    // its display and clock.
    void play(const std::string& scriptA, const std::string& scriptB,
              const std::vector<std::string>& mode = {}) {
        devices.assign(2, Device{});
        devices[0].name = "a";
        devices[0].dir = dir / "a";
        devices[1].name = "b";
        devices[1].dir = dir / "b";
        testsupport::ChildProcess processes[2];
        for (size_t i = 0; i < 2; ++i) {
            Device& d = devices[i];
            fs::create_directories(d.dir / "data");
            std::ofstream settings(d.dir / "settings.toml");
            settings << "[game_server]\nprotocol = \"" << gameServer.scheme << "\"\nhost = \""
                     << gameServer.host << "\"\nport = " << gameServer.port << "\nserver_key = \""
                     << gameServer.key << "\"\ninbox_timeout = 10\n"
                     << "[image_host]\nbase_url = \"http://127.0.0.1:" << hubPort << "\"\n"
                     << "[analytics]\nurl = \"http://127.0.0.1:" << hubPort << "/analytics\"\n"
                     << "[hub]\nembedded = false\n"
                     // Each device waits untouched for the other as long as it takes.
                     << "[kiosk]\nidle_seconds = 0\n";
            settings.close();
            const std::string& script = i == 0 ? scriptA : scriptB;
            std::vector<std::string> args = {BF_GAME_PROGRAM,
                                             "--script",
                                             std::string(BF_E2E_DIR) + "/" + script,
                                             "--settings",
                                             (d.dir / "settings.toml").string(),
                                             "--data-dir",
                                             (d.dir / "data").string(),
                                             "--device-id",
                                             deviceId(d),
                                             "--camera",
                                             "synthetic",
                                             "--shots",
                                             (d.dir / "shots").string(),
                                             "--log",
                                             (d.dir / "game.log").string(),
                                             "--seconds",
                                             "420"};
            args.insert(args.end(), mode.begin(), mode.end());
            ASSERT_TRUE(processes[i].start(args, testsupport::headlessGameEnvironment(), d.dir,
                                           d.dir / "output.txt"));
        }
        for (size_t i = 0; i < 2; ++i) {
            Device& d = devices[i];
            d.exitCode = processes[i].wait(480);  // -1: still running, killed
            d.ended = d.exitCode != -1;
            d.log = testsupport::readLogFile(d.dir / "game.log");
            d.output = readFile(d.dir / "output.txt");
        }
        for (const Device& d : devices) {
            EXPECT_TRUE(d.ended) << "device " << d.name << " did not end";
            EXPECT_EQ(d.exitCode, 0) << "device " << d.name << ": " << d.output;
        }
    }

    std::vector<Record> storedAnalytics() {
        testsupport::StoredAnalytics stored =
            testsupport::storedAnalytics(hubPort, testsupport::operatorKeyIn(dir / "hub"));
        EXPECT_TRUE(stored.fetched) << stored.error;
        return stored.records;
    }

    // The records of a device's visits: their ids end in "|" and the device's tag.
    std::vector<Record> visitsOf(const Device& d) {
        const std::string tag = platform::Device::tagIn(d.dir / "data", deviceId(d));
        EXPECT_FALSE(tag.empty()) << "device " << d.name << " made no tag key";
        const std::string end = "|" + tag;
        std::vector<Record> out;
        for (auto& r : storedAnalytics()) {
            EXPECT_EQ(r["id"].find(deviceId(d)), std::string::npos) << "a record carries a device id";
            if (!tag.empty() && r["id"].size() > end.size() &&
                r["id"].compare(r["id"].size() - end.size(), end.size(), end) == 0)
                out.push_back(r);
        }
        return out;
    }

    // Fresh per run, so that a shared server holds nothing of an earlier run for them.
    static std::string deviceId(const Device& d) {
        return "partner-tablet-" + d.name + "-" + std::to_string(::getpid());
    }

    static bool logged(const Device& d, const std::string& text) {
        return d.log.find(text) != std::string::npos;
    }

    static std::string roleOf(const Device& d) {
        auto at = d.log.find("Go to Dialogue as ");
        if (at == std::string::npos) return "";
        auto end = d.log.find('\n', at);
        return d.log.substr(at + 18, end - at - 18);
    }

    // The two devices played one partner game of the first story to its end.
    void expectPartnerGame() {
        const Device& a = devices[0];
        const Device& b = devices[1];
        for (const Device& d : devices) {
            EXPECT_TRUE(logged(d, "Generate Partner")) << d.name;
            EXPECT_TRUE(logged(d, "Fetch Partner FaceSnap")) << d.name;
            EXPECT_FALSE(logged(d, "could not be fetched")) << d.name;
            EXPECT_FALSE(logged(d, "is not a picture")) << d.name;
            EXPECT_TRUE(logged(d, "Upload Analytics: Success")) << d.name;
            EXPECT_TRUE(fs::exists(d.dir / "lobby.png")) << d.name;
            EXPECT_TRUE(fs::exists(d.dir / "prompt.png")) << d.name;
            EXPECT_TRUE(fs::exists(d.dir / "story.png")) << d.name;
        }
        EXPECT_TRUE(logged(a, "[Nakama] Send invitation! "));
        EXPECT_TRUE(logged(b, "[Nakama] Send acceptance! "));
        EXPECT_TRUE(logged(a, "[Nakama] Send role! "));
        EXPECT_TRUE(logged(b, "[Nakama] Delete role and info message id! "));
        std::string roleA = roleOf(a), roleB = roleOf(b);
        ASSERT_TRUE((roleA == "Athlete" && roleB == "Stranger") ||
                    (roleA == "Stranger" && roleB == "Athlete"))
            << roleA << " / " << roleB;
        const Device& athlete = roleA == "Athlete" ? a : b;
        const Device& stranger = roleA == "Athlete" ? b : a;
        // Each device showed the other's answer, always the first one offered.
        EXPECT_TRUE(logged(athlete, "SC: Pills_PitchVitamins"));
        EXPECT_TRUE(logged(stranger, "SC: Pills_Take"));
        // Both reached the rating and went back to the stories.
        for (const Device& d : devices) {
            EXPECT_TRUE(logged(d, "SC: ")) << d.name;
            auto records = visitsOf(d);
            bool multiplayer = false, rated = false;
            for (auto& r : records) {
                multiplayer = multiplayer || r["multiplayer"] == "1";
                rated = rated || (r["multiplayer"] == "1" && r["rating"] == "4");
            }
            EXPECT_TRUE(multiplayer) << "device " << d.name << " sent no partner visit";
            EXPECT_TRUE(rated) << "device " << d.name << " sent no rating";
        }
    }

    testsupport::ChildProcess hub;
    const std::string hubKey = "partnerkey";
    int hubPort = 0;
    Server gameServer;
    fs::path dir;
    std::vector<Device> devices;
};

TEST_F(PartnerGame, BothPlayTheStoryTogetherToTheRating) {
    startHub();
    play("partner_invite_a.txt", "partner_accept_b.txt");
    expectPartnerGame();
}

// Headless (the offscreen renderer) with the wall clock: two such processes can play each
// other as two windows do.
TEST_F(PartnerGame, TwoHeadlessProcessesOnTheWallClockPlayTheStoryTogether) {
    startHub();
    play("partner_invite_a.txt", "partner_accept_b.txt", {"--headless", "--clock", "wall"});
    expectPartnerGame();
    for (const Device& d : devices) EXPECT_TRUE(logged(d, "Clock: wall clock, headless")) << d.name;
}

TEST_F(PartnerGame, ARejectedInvitationLeavesBothInTheLobbyAndThenAPlaysAlone) {
    startHub();
    play("partner_reject_a.txt", "partner_reject_b.txt");
    const Device& a = devices[0];
    const Device& b = devices[1];
    EXPECT_TRUE(logged(b, "[Nakama] Send rejection! "));
    EXPECT_TRUE(logged(a, "[Nakama] Delete rejection! "));
    EXPECT_FALSE(logged(a, "Go to Dialogue as "));
    EXPECT_FALSE(logged(b, "Go to Dialogue as "));
    EXPECT_TRUE(fs::exists(a.dir / "rejected.png"));
    EXPECT_TRUE(fs::exists(b.dir / "rejected.png"));
    // A's solo visit reached its rating; B never played.
    bool soloRated = false;
    for (auto& r : visitsOf(a)) soloRated = soloRated || (r["singleplayer"] == "1" && r["rating"] == "4");
    EXPECT_TRUE(soloRated);
    for (auto& r : visitsOf(b)) {
        EXPECT_EQ(r["singleplayer"], "0");
        EXPECT_EQ(r["multiplayer"], "0");
    }
}

TEST_F(PartnerGame, FiveSecondTokensStillLetAPartnerGameComplete) {
    startHub(5);
    play("partner_invite_a.txt", "partner_accept_b.txt");
    expectPartnerGame();
}

TEST_F(PartnerGame, AgainstTheNakamaServerOfTheEnvironment) {
    const char* host = std::getenv("BF_E2E_NAKAMA_HOST");
    if (!host || !*host) GTEST_SKIP() << "BF_E2E_NAKAMA_HOST is not set";
    startHub();
    const char* scheme = std::getenv("BF_E2E_NAKAMA_SCHEME");
    const char* port = std::getenv("BF_E2E_NAKAMA_PORT");
    const char* key = std::getenv("BF_E2E_NAKAMA_KEY");
    gameServer.scheme = scheme && *scheme ? scheme : "http";
    gameServer.host = host;
    gameServer.port = port && *port ? std::atoi(port) : 7350;
    gameServer.key = key && *key ? key : "defaultkey";
    play("partner_invite_a.txt", "partner_accept_b.txt");
    expectPartnerGame();
}

}  // namespace
