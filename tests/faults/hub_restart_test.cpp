// The hub killed (SIGKILL) in the middle of a story and started again on the same port and
// data folder. A solo story makes no server call, so the player leaves it for the lobby,
// whose inbox polls fail while the hub is down and reach it again once it is back (the
// session, one second long here, has expired by then and is renewed); the player then plays
// alone and the visit finishes. What the hub stored before the kill is still there.
#include <gtest/gtest.h>

#include "../support/stored_analytics.h"
#include "fault_harness.h"
#include "platform/io/device.h"

using namespace faults;

namespace {

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string analyticsCsv(uint16_t port, const fs::path& hubData) {
    return testsupport::storedAnalytics(port, testsupport::operatorKeyIn(hubData)).csv;
}

}  // namespace

TEST(HubRestart, TheStoryGoesOnAfterTheHubIsKilledAndStartedAgain) {
    TempDir dir("hub_restart");
    const uint16_t port = freePort();
    HubProcess hub(dir.path() / "hub", {"--token-lifetime", "1"});
    if (!hub.start(port)) GTEST_SKIP() << "the hub program does not start here";
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    GameRun game(dir.path(),
                 visitScript("",
                             "waitfor log Upload Analytics: Success\n"
                             "tap Back\n"
                             "waitfor PromptPanel\n"
                             "tap PromptPanel/Panel/QuitAction\n"
                             "waitfor scene Story\n"
                             "until scene Lobby tap Story0 Canvas\n"
                             "waitfor log Couldn't connect to server\n"
                             // Long enough in game time for the hub to come back and for
                             // the lobby's polls (every 5 s) to reach it again.
                             "wait 1800s\n"
                             "tap PlayOffline\n"
                             "waitfor scene Dialogue\n" +
                                 toShareScript() +
                                 "tap Back\nwaitfor scene Avatar2\n"
                                 "waitfor log Upload Analytics: Success\n"),
                 settingsText(port, base, base + "/analytics"));
    // The story has started (its analytics record was sent) and the player's photo has its
    // address (the lobby polls only then): the hub goes down hard.
    ASSERT_TRUE(game.waitForLog("Score 0", 30)) << game.log();
    ASSERT_TRUE(game.waitForLog("Upload Analytics: Success", 10)) << game.log();
    ASSERT_TRUE(game.waitForLog("Upload FaceSnap complete", 10)) << game.log();
    hub.kill();
    ASSERT_TRUE(game.waitForLog("Couldn't connect to server", 20)) << game.log();
    const size_t failedBefore = countOf(game.log(), "Couldn't connect to server");
    ASSERT_TRUE(hub.start(port));
    const int code = game.wait(60);
    const std::string log = game.log();
    if (code != 0) dir.keep();
    ASSERT_EQ(code, 0) << log;
    EXPECT_GE(failedBefore, 1u);
    // After the last failed poll, the game reached the hub again.
    const size_t lastFailure = log.rfind("Couldn't connect to server");
    EXPECT_NE(log.find("Upload Analytics: Success", lastFailure), std::string::npos) << log;
    EXPECT_NE(log.find("HUB Message Retrieved", lastFailure), std::string::npos) << log;
    // The record sent before the kill survived; the ones after it were stored too.
    const std::string csv = analyticsCsv(port, dir.path() / "hub");
    const std::string tag = platform::Device::tagIn(game.dataDir(), "fault-tablet");
    ASSERT_FALSE(tag.empty());
    EXPECT_GE(countOf(csv, "|" + tag), 3u) << csv;
}
