// The visit goes on when the servers around the game fail: an image host and an analytics
// endpoint where nothing listens, and servers that accept connections and never answer (the
// game server at start, the image host and the analytics endpoint for the whole visit).
#include <gtest/gtest.h>

#include "fault_harness.h"

using namespace faults;

TEST(ServersDown, TheVisitGoesOnWithoutImageHostAndAnalytics) {
    TempDir dir("servers_down");
    TestHub hub(dir.path() / "hub");
    const uint16_t port = hub.start(0);
    const std::string down = "http://127.0.0.1:" + std::to_string(freePort());
    GameRun game(dir.path(), visitScript("", "waitfor log Upload Analytics: Fail\nexpect log Error: \n"),
                 settingsText(port, down, down + "/analytics"));
    const int code = game.wait(40);
    const std::string log = game.log();
    if (code != 0) dir.keep();
    ASSERT_EQ(code, 0) << log;
    EXPECT_TRUE(contains(log, "ImageUploader: ")) << log;  // the face photo and the avatar picture
    EXPECT_FALSE(contains(log, "Upload Analytics: Success")) << log;
}

TEST(SilentServers, TimeOutsFireAndTheVisitGoesOn) {
    TempDir dir("silent");
    const uint16_t port = freePort();
    auto silentGameServer = std::make_unique<SilentServer>(port);
    SilentServer silent;
    const std::string base = "http://127.0.0.1:" + std::to_string(silent.port());
    // The face photo's upload hangs: the hair screen comes while it is still on its way, and
    // its time-out fires later.
    GameRun game(dir.path(), visitScript("expect scene Hair\n", "waitfor log Upload Analytics: Fail\n"),
                 settingsText(port, base, base + "/analytics", 2, "", 2));
    // The splash waits on a game server that never answers; the frames go on.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    ASSERT_TRUE(game.running()) << game.log();
    EXPECT_FALSE(contains(game.log(), "Register Request Succeed"));
    EXPECT_GE(silentGameServer->accepted(), 1);
    // It comes back as a hub on the same port: the splash's next registration gets through.
    silentGameServer.reset();
    TestHub hub(dir.path() / "hub");
    ASSERT_EQ(hub.start(port), port);
    const int code = game.wait(40);
    const std::string log = game.log();
    if (code != 0) dir.keep();
    ASSERT_EQ(code, 0) << log;
    EXPECT_GE(silent.accepted(), 2);
    EXPECT_TRUE(contains(log, "ImageUploader: ")) << log;
    EXPECT_FALSE(contains(log, "Upload FaceSnap complete")) << log;
}
