// The hub killed (SIGKILL) while two game processes play a partner story, and started again
// on the same port and data folder a few seconds later: both games authenticate again (the
// restart invalidated their sessions), their inbox checks reach the hub again, and both play
// the story to its rating; what was stored before the kill is still there.
#include <gtest/gtest.h>

#include <thread>

#include "fault_harness.h"
#include "hostile/hostile.h"
#include "partner_pair.h"

namespace {

TEST(PartnerRestart, BothGamesFinishTheStoryAfterTheHubIsKilledAndStartedAgain) {
    faults::TempDir dir("partner_restart");
    const uint16_t port = faults::freePort();
    faults::HubProcess hub(dir.path() / "hub", {"--threads", "4"});
    ASSERT_TRUE(hub.start(port)) << "the hub program does not start";
    stress::PartnerPair games(dir.path(), port, "faultkey123", "restart" + std::to_string(::getpid()));
    ASSERT_TRUE(games.start());
    // Both are in the story: B starts it last.
    ASSERT_TRUE(games.waitForLog(0, "Go to Dialogue as", 240)) << games.output(0);
    ASSERT_TRUE(games.waitForLog(1, "Go to Dialogue as", 60)) << games.output(1);
    std::this_thread::sleep_for(std::chrono::seconds(8));
    hub.kill();
    std::this_thread::sleep_for(std::chrono::seconds(6));
    ASSERT_TRUE(hub.start(port)) << "the hub does not start again";
    const auto [a, b] = games.wait(420);
    EXPECT_EQ(a, 0) << "A: " << games.output(0);
    EXPECT_EQ(b, 0) << "B: " << games.output(1);
    for (int device : {0, 1}) {
        const std::string log = games.log(device);
        // A call failed while the hub was down, and the game got through again afterwards.
        EXPECT_NE(log.find("Couldn't connect to server"), std::string::npos) << device;
        EXPECT_NE(log.find("Upload Analytics: Success", log.rfind("Couldn't connect to server")),
                  std::string::npos)
            << device;
    }
    hostile::Address address;
    address.port = port;
    EXPECT_TRUE(hostile::healthy(address));
    if (HasFailure()) dir.keep();
}

}  // namespace
