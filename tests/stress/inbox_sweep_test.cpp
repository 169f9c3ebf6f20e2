// The hub's sweep of old partner-inbox messages: every room, also one nobody writes to any
// more, loses its objects once they were last written longer ago than the inbox age; nothing
// else is touched.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "fault_harness.h"
#include "hub/client/client.h"
#include "hub/hub.h"
#include "hub/storage/database.h"
#include "hub/storage/objects.h"
#include "hub/util/clock.h"

namespace {

namespace bfh = brightfield::hub;
namespace client = brightfield::hub::client;

// Builds a write whose collection, key and owner are the caller's and whose JSON value is the same
// each time, because the sweep test tells objects apart by those three alone.
bfh::StorageWrite object(const std::string& collection, const std::string& key, const std::string& owner) {
    return {collection, key, owner, R"({"v":1})", std::nullopt, 0, 0};
}

// Counts by exact collection name, so "hub_inbox" does not include "hub_inbox.a". The query runs
// inside the write callback and hands its result out through the captured n, which stays 0 if no
// row is returned.
int64_t count(bfh::Database& db, const std::string& collection) {
    int64_t n = 0;
    db.write([&](bfh::Connection& c) {
        auto& q = c.prepare("SELECT COUNT(*) FROM storage WHERE collection = ?");
        q.bind(1, collection);
        if (q.step()) n = q.integer(0);
        // The statement is held by reference and is not destroyed here, so the reset is what ends
        // the read before the callback returns.
        q.reset();
    });
    return n;
}

TEST(InboxSweep, RemovesOnlySystemObjectsOfThePrefixLastWrittenBeforeTheCutOff) {
    faults::TempDir dir("sweep_store");
    bfh::Database db((dir.path() / "hub.sqlite").string());
    bfh::StorageStore store(db);
    const std::string owner = "5e1d2c3b-0000-4000-8000-0000000000a1";
    std::string system(bfh::kSystemUserId);
    // Three of the seven objects qualify: a/1, a/2 and b/1. The others each miss one condition:
    // b/2 belongs to a player, "hub_inboxes" and "hub_inbox" lack the dot that ends the prefix,
    // and "other" shares nothing with it.
    store.write({object("hub_inbox.a", "1", system), object("hub_inbox.a", "2", system),
                 object("hub_inbox.b", "1", system), object("hub_inbox.b", "2", owner),
                 object("hub_inboxes", "1", system), object("hub_inbox", "1", system),
                 object("other", "1", system)});
    // A cut-off ten seconds ahead makes the objects just written count as old, so the test need
    // not sleep.
    const int64_t later = bfh::unixSeconds() + 10;
    EXPECT_EQ(store.removeUpdatedBefore("hub_inbox.", bfh::unixSeconds() - 10, 100), 0u);  // all too young
    EXPECT_EQ(store.removeUpdatedBefore("hub_inbox.", later, 2), 2u);                      // a batch
    // The limit of 2 left one of the three qualifying objects, which this call takes: 2 + 1 = 3.
    EXPECT_EQ(store.removeUpdatedBefore("hub_inbox.", later, 100), 1u);
    EXPECT_EQ(count(db, "hub_inbox.a") + count(db, "hub_inbox.b"), 1);  // the player-owned one
    EXPECT_EQ(count(db, "hub_inboxes"), 1);
    EXPECT_EQ(count(db, "hub_inbox"), 1);
    EXPECT_EQ(count(db, "other"), 1);
}

TEST(InboxSweep, AnAbandonedRoomIsPurgedWithoutAnotherSend) {
    faults::TempDir dir("sweep_hub");
    bfh::Hub hub;
    bfh::Options options;
    // Port 0 leaves the choice of a free port to the system; start() returns the one in use.
    options.port = 0;
    options.dataDir = (dir.path() / "hub").string();
    options.modulesDir = BF_HUB_MODULES;
    // One second for both the age and the sweep interval lets the purge fall well inside the ten
    // seconds polled below.
    options.inboxMaxAge = 1;
    options.inboxSweepSeconds = 1;
    options.logSink = [](std::string_view) {};
    const uint16_t port = hub.start(options);
    client::HttpClient http("127.0.0.1", port);
    auto session = client::sessionFromReply(http.request(
        "POST", "/v2/account/authenticate/device", nlohmann::json{{"id", "sweep-device-01"}}.dump(),
        {{"Authorization", client::basicAuth("defaultkey")}}));
    ASSERT_TRUE(session);
    // Each room gets a single message and is then left alone, so a later send cannot be what
    // triggers the purge.
    for (const char* room : {"abandoned-1", "abandoned-2"}) {
        nlohmann::json payload{{"room_name", room},
                               {"recipient_id", "Any"},
                               {"sender_id", session->userId},
                               {"command", "Info"},
                               {"content", nlohmann::json::object()}};
        auto r = http.request("POST", "/v2/rpc/send_hub_inbox?unwrap", payload.dump(),
                              {{"Authorization", "Bearer " + session->token}});
        ASSERT_EQ(r.status, 200) << r.body;
    }
    // Counting through a second connection to the hub's own file keeps the check from calling the
    // inbox, which might itself touch the rooms.
    bfh::Database db((dir.path() / "hub" / "hub.sqlite").string());
    // Each room holds its message, its record of the last message id and its sender's ledger.
    EXPECT_EQ(count(db, "hub_inbox.abandoned-1") + count(db, "hub_inbox.abandoned-2"), 6);
    // Starts at the full count so that the loop is entered; 100 rounds of 100 ms give the sweep
    // about ten seconds, and an empty result ends the wait early.
    int64_t left = 6;
    for (int i = 0; i < 100 && left > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        left = count(db, "hub_inbox.abandoned-1") + count(db, "hub_inbox.abandoned-2");
    }
    EXPECT_EQ(left, 0);
    hub.stop();
}

}  // namespace
