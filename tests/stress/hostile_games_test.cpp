// Two real game processes play a partner story while a hostile player disturbs their room on
// the same hub: announcements with bad records (once the two have found each other, so both
// lists also show entries made from them), handshake commands and turns from a player that
// never announced itself, deletes of their messages, garbage calls and realtime noise. Both
// games play on to the rating, neither crashes, the hostile player can neither read nor
// delete what is not its own, and the hub keeps serving. And while a hostile player floods
// their room with more than the game can read in one reply, both still find each other and
// play to the rating: the room's quotas keep every retrieve small.
#include <gtest/gtest.h>

#include <thread>

#include "../support/process_stats.h"
#include "fault_harness.h"
#include "hostile/hostile.h"
#include "partner_pair.h"

namespace {

// The hub program on a free port, the address its hostile players use, and the two games.
struct Stage {
    explicit Stage(const std::string& name)
        : dir(name),
          port(faults::freePort()),
          hub(dir.path() / "hub", {"--threads", "4"}),
          games(dir.path(), port, "faultkey123", std::to_string(::getpid())) {
        address.port = port;
        address.serverKey = "faultkey123";
    }
    // Starts the hub, then the games.
    bool start() { return hub.start(port) && games.start(); }

    faults::TempDir dir;
    uint16_t port;
    faults::HubProcess hub;
    stress::PartnerPair games;
    hostile::Address address;
    const std::string room = stress::PartnerPair::firstStoryRoom();
};

// Both games played to the end and sent their records.
void expectBothPlayedThrough(const stress::PartnerPair& games, std::pair<int, int> codes) {
    EXPECT_EQ(codes.first, 0) << "A: " << games.output(0);
    EXPECT_EQ(codes.second, 0) << "B: " << games.output(1);
    for (int device : {0, 1}) {
        EXPECT_TRUE(games.logged(device, "Upload Analytics: Success")) << device;
        EXPECT_FALSE(games.logged(device, "Go to Dialogue as") && !games.logged(device, "SC: ")) << device;
    }
}

TEST(HostileGames, APartnerGameGoesOnWhileAHostilePlayerDisturbsItsRoom) {
    Stage stage("hostile_games");
    ASSERT_TRUE(stage.start()) << "the hub program or the games do not start";
    ASSERT_FALSE(stage.room.empty());
    const hostile::Address& address = stage.address;
    stress::PartnerPair& games = stage.games;
    hostile::Disturbance disturbance;
    disturbance.room = stage.room;
    disturbance.announce = false;
    hostile::Findings findings;
    std::thread hostilePlayer([&] { hostile::disturbRoom(address, disturbance, findings); });

    // Once A has invited B, the bad announcements start: both lobbies are still open.
    const bool invited = games.waitForLog(0, "[Nakama] Send invitation!", 240);
    disturbance.announce = true;
    const auto [a, b] = games.wait(420);
    disturbance.stop = true;
    hostilePlayer.join();

    EXPECT_TRUE(invited) << games.log(0);
    expectBothPlayedThrough(games, {a, b});
    // B's list took in a hostile announcement and refused what it asked for; which of the bad
    // records B read depends on when it read the room, but each has indices outside the
    // catalogue and a photo address that is not a web address or does not answer. The turns
    // the hostile player sent into the dialogues were passed over.
    EXPECT_TRUE(games.logged(1, "is not an index of the catalogue")) << games.log(1);
    EXPECT_TRUE(games.logged(1, "no photo fetched") || games.logged(1, "could not be fetched"))
        << games.log(1);
    EXPECT_TRUE(games.logged(0, "is not from the partner") || games.logged(1, "is not from the partner"));
    EXPECT_GT(disturbance.rounds.load(), 10);
    for (const auto& v : findings.violations) ADD_FAILURE() << v;
    EXPECT_TRUE(hostile::healthy(address));
    if (HasFailure()) stage.dir.keep();
}

TEST(HostileGames, APartnerGameGoesOnWhileAHostilePlayerFloodsItsRoom) {
    Stage stage("hostile_flood");
    ASSERT_TRUE(stage.start()) << "the hub program or the games do not start";
    ASSERT_FALSE(stage.room.empty());
    stress::PartnerPair& games = stage.games;
    // The flood starts while the games are still starting: eight accounts of 4 KB messages,
    // 4.4 MiB within a second on a server without quotas.
    hostile::Flood flood;
    flood.room = stage.room;
    hostile::Findings findings;
    const auto rest = testsupport::processStats(stage.hub.pid());
    std::thread flooder([&] { hostile::floodRoom(stage.address, flood, findings); });
    const auto codes = games.wait(420);
    flood.stop = true;
    flooder.join();
    const auto after = testsupport::processStats(stage.hub.pid());
    std::printf(
        "hub during the room flood: VmHWM %.1f MiB (at rest %.1f MiB), %d sends stored, %d held back\n",
        after.peakKb / 1024.0, rest.rssKb / 1024.0, flood.stored.load(), flood.refused.load());
    // The hub keeps the flood's messages within each sender's bound: its memory stays small.
    EXPECT_LT(after.peakKb - rest.rssKb, 128 * 1024) << "the flood grew the hub by more than 128 MiB";

    expectBothPlayedThrough(games, codes);
    for (int device : {0, 1}) EXPECT_FALSE(games.logged(device, "response larger than")) << games.log(device);
    EXPECT_GT(flood.stored.load(), 100);
    EXPECT_GT(flood.refused.load(), 0) << "the flooders' sends are held to their accounts' rate";
    EXPECT_EQ(flood.failed.load(), 0);
    for (const auto& v : findings.violations) ADD_FAILURE() << v;
    if (HasFailure()) stage.dir.keep();
}

}  // namespace
