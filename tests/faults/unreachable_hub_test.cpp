// The game server is down when the game starts: the splash waits on Play (no crash, no other
// screen), and once a hub comes up on that port the splash connects and goes on to Language.
#include <gtest/gtest.h>

#include "fault_harness.h"

using namespace faults;

TEST(HubUnreachableAtStart, TheSplashWaitsThenConnectsWhenTheHubComesUp) {
    TempDir dir("unreachable");
    const uint16_t port = freePort();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    GameRun game(dir.path(),
                 "expect scene Splash\n"
                 "waitfor Play\n"
                 "tap Play\n"
                 "waitfor log Device authentication failed\n"
                 "wait 3s\n"
                 "expect scene Splash\n"
                 "waitfor log Register Request Succeed\n"
                 "waitfor scene Language\n"
                 "frames 2\n",
                 settingsText(port, base, base + "/analytics"));
    ASSERT_TRUE(game.started());
    // Nothing listens yet: the first authentication fails, the splash stays.
    ASSERT_TRUE(game.waitForLog("Device authentication failed", 20)) << game.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(game.running()) << game.log();
    TestHub hub(dir.path() / "hub");
    ASSERT_EQ(hub.start(port), port);
    const int code = game.wait(30);
    const std::string log = game.log();
    if (code != 0) dir.keep();
    ASSERT_EQ(code, 0) << log;
    EXPECT_TRUE(contains(log, "New user: True")) << log;
}
