// A partner game across the venue network. Two network namespaces joined by a veth pair stand
// for the hub's machine and the tablets: brightfield-hub listens on all addresses in the first,
// two game processes in the second name the hub's network address as their game server, image
// host and analytics, and play a partner game to the rating. Device A then opens the share
// screen; the QR code there (read from a shot) is a link to the hub's network address, and the
// tablets' namespace fetches the picture from it. Skipped when namespaces cannot be made here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../photo/e2e/share_link.h"
#include "../photo/e2e/visit_log.h"
#include "../support/child_process.h"
#include "../support/test_network.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kHubAddress = "10.213.8.1";
constexpr const char* kTabletsAddress = "10.213.8.2";
constexpr const char* kServerKey = "lanpartnerkey";
constexpr int kPort = 7350;

class LanPartner : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The hub's end has the default route: the address its picture links name.
        if (!network.make("hub", kHubAddress, "tabs", kTabletsAddress)) GTEST_SKIP() << network.problem;
    }
    void TearDown() override {
        hub.terminate();
        for (auto& game : games) game.kill();
        network.remove();
        if (!HasFailure() && !std::getenv("BF_E2E_KEEP")) fs::remove_all(dir);
        else std::printf("LAN partner game files kept in %s\n", dir.c_str());
    }

    // The hub program in the hub's namespace, on all its addresses.
    void startHub() {
        const fs::path out = dir / "hub.out";
        ASSERT_TRUE(
            hub.start(testsupport::TestNetwork::in(
                          network.first(), {BF_HUB_PROGRAM, "--listen", "0.0.0.0:" + std::to_string(kPort),
                                            "--data", (dir / "hub").string(), "--modules", BF_HUB_MODULES,
                                            "--server-key", kServerKey, "--threads", "4"}),
                      {}, dir, out));
        for (int i = 0; i < 200 && e2e::readText(out).find("listening on ") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_NE(e2e::readText(out).find("listening on "), std::string::npos) << e2e::readText(out);
    }

    // A tablet in the tablets' namespace: its settings name the hub's network address. Its
    // script's shots land in its folder.
    void startGame(size_t i, const std::string& name, const std::string& script) {
        const fs::path d = dir / name;
        fs::create_directories(d / "data");
        const std::string base = std::string("http://") + kHubAddress + ":" + std::to_string(kPort);
        std::ofstream(d / "settings.toml")
            << "[game_server]\nprotocol = \"http\"\nhost = \"" << kHubAddress << "\"\nport = " << kPort
            << "\nserver_key = \"" << kServerKey << "\"\ninbox_timeout = 10\n"
            << "[image_host]\nbase_url = \"" << base << "\"\ntimeout_seconds = 30\n"
            << "[analytics]\nurl = \"" << base << "/analytics\"\n"
            << "[hub]\nembedded = false\n"
            << "[kiosk]\nidle_seconds = 0\n";
        std::ofstream(d / "script.txt") << script;
        ASSERT_TRUE(games[i].start(
            testsupport::TestNetwork::in(
                network.second(),
                {BF_GAME_PROGRAM, "--headless", "--clock", "wall", "--script", (d / "script.txt").string(),
                 "--settings", (d / "settings.toml").string(), "--data-dir", (d / "data").string(),
                 "--device-id", "lan-partner-tablet-" + name, "--camera", "synthetic", "--log",
                 (d / "game.log").string(), "--seconds", "300"}),
            testsupport::headlessGameEnvironment({"LANG=C.UTF-8"}), d, d / "output.txt"));
    }

    fs::path dir = fs::temp_directory_path() / ("bf_lan_partner_" + std::to_string(::getpid()));
    testsupport::TestNetwork network{dir};
    testsupport::ChildProcess hub;
    testsupport::ChildProcess games[2];
};

TEST_F(LanPartner, TabletsPlayAPartnerGameOnTheHubOfTheNetworkAndTheShareLinkOpens) {
    ASSERT_NO_FATAL_FAILURE(startHub());
    const std::string scripts = std::string(BF_E2E_DIR) + "/";
    // A plays its partner script and then the share step.
    ASSERT_NO_FATAL_FAILURE(startGame(
        0, "a",
        e2e::readText(scripts + "partner_invite_a.txt") + e2e::readText(scripts + "partner_share_step.txt")));
    ASSERT_NO_FATAL_FAILURE(startGame(1, "b", e2e::readText(scripts + "partner_accept_b.txt")));
    std::string logs[2];
    for (size_t i = 0; i < 2; ++i) {
        const fs::path d = dir / (i == 0 ? "a" : "b");
        const int code = games[i].wait(360);
        logs[i] = e2e::readText(d / "game.log");
        EXPECT_EQ(code, 0) << "device " << d.filename() << ": " << e2e::readText(d / "output.txt") << logs[i];
    }
    const std::string hubLog = e2e::readText(dir / "hub.out");
    ASSERT_FALSE(HasFailure()) << hubLog;

    // One partner game to the rating, each device with its role.
    EXPECT_NE(logs[0].find("[Nakama] Send invitation! "), std::string::npos);
    EXPECT_NE(logs[1].find("[Nakama] Send acceptance! "), std::string::npos);
    for (const std::string& log : logs) {
        EXPECT_NE(log.find("Go to Dialogue as "), std::string::npos) << log;
        EXPECT_NE(log.find("Fetch Partner FaceSnap"), std::string::npos) << log;
        EXPECT_NE(log.find("Upload Analytics: Success"), std::string::npos) << log;
        EXPECT_EQ(log.find("could not be fetched"), std::string::npos) << log;
    }

    // The share screen's code names the hub's network address.
    const std::string base = std::string("http://") + kHubAddress + ":" + std::to_string(kPort);
    const std::string link = e2e::linkInShot(dir / "a" / "share_qr.png");
    EXPECT_EQ(link.rfind(base + "/i/", 0), 0u) << "the share screen's code: " << link;

    // A tablet of the network (any device there) fetches the picture itself.
    EXPECT_EQ(e2e::fetchPictureFrom(network, network.second(), link, dir / "fetched.png"), "");
}

}  // namespace
