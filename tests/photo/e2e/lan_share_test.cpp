// The share screen's link opened by another device of the network. Two network namespaces
// joined by a veth pair stand for the tablet and a visitor's phone. In the tablet's, the game
// plays a share visit on its embedded hub listening on all addresses; the QR code on its share
// screen (read from a shot) names the tablet's network address, and the phone's namespace
// fetches the picture from that link. Skipped when network namespaces cannot be made here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "../../support/child_process.h"
#include "../../support/test_network.h"
#include "share_link.h"
#include "visit_log.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kClientId = "0f1e2d3c4b5a697";
constexpr const char* kTabletAddress = "10.213.7.1";
constexpr const char* kPhoneAddress = "10.213.7.2";
constexpr const char* kIp = testsupport::TestNetwork::kIp;

class LanShare : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir / "game");
        // The tablet's end has the default route (where its hub finds its network address).
        if (!network.make("tab", kTabletAddress, "ph", kPhoneAddress)) GTEST_SKIP() << network.problem;
        tablet = network.first();
        phone = network.second();
    }
    void TearDown() override {
        network.remove();
        if (!HasFailure() && !std::getenv("BF_E2E_KEEP")) fs::remove_all(dir);
        else std::printf("LAN share files kept in %s\n", dir.c_str());
    }

    fs::path dir = fs::temp_directory_path() / ("bf_lan_share_" + std::to_string(::getpid()));
    testsupport::TestNetwork network{dir};
    std::string tablet, phone;
};

TEST_F(LanShare, ThePhoneOpensTheLinkOfTheShareScreensCode) {
    const std::string base = std::string("http://") + kTabletAddress + ":7350";
    std::ofstream(dir / "settings.toml")
        << "[game_server]\nprotocol = \"http\"\nhost = \"" << kTabletAddress << "\"\nport = 7350\n"
        << "[image_host]\nbase_url = \"" << base << "\"\nclient_id = \"" << kClientId
        << "\"\ntimeout_seconds = 30\n"
        << "[analytics]\nurl = \"" << base << "/analytics\"\n"
        << "[hub]\nembedded = true\nlisten = \"0.0.0.0:7350\"\n"
        << "[kiosk]\nidle_seconds = 0\n";
    fs::create_directories(dir / "out");
    // The game stays on after the visit (its hub with it) until the phone has fetched the picture.
    std::ofstream(dir / "script.txt")
        << std::regex_replace(e2e::readText(std::string(BF_E2E_DIR) + "/photo_share_visit.txt"),
                              std::regex("@OUT@"), (dir / "out").string())
        << "shot " << (dir / "out" / "done.png").string() << "\nwait 86400s\n";

    testsupport::ChildProcess game;
    ASSERT_TRUE(game.start({kIp, "netns", "exec", tablet, BF_GAME_PROGRAM, "--headless", "--script",
                            (dir / "script.txt").string(), "--settings", (dir / "settings.toml").string(),
                            "--data-dir", (dir / "game").string(), "--device-id", "lan-share-tablet",
                            "--camera", "synthetic", "--log", (dir / "game.log").string()},
                           testsupport::headlessGameEnvironment({"LANG=C.UTF-8"})));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!fs::exists(dir / "out" / "done.png") && game.running() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string log = e2e::readText(dir / "game.log");
    ASSERT_TRUE(fs::exists(dir / "out" / "done.png")) << "the visit did not reach its end: " << log;
    ASSERT_TRUE(game.running()) << log;
    EXPECT_NE(log.find("images at " + base + "/i/"), std::string::npos) << log;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;

    const std::string link = e2e::linkInShot(dir / "out" / "share_qr.png");
    EXPECT_EQ(link.rfind(base + "/i/", 0), 0u) << "the share screen's code: " << link;

    // From the other device: the picture itself.
    EXPECT_EQ(e2e::fetchPictureFrom(network, phone, link, dir / "fetched.png"), "");
    game.kill();
}

}  // namespace
