// The partner inbox module through the hub: the game's whole handshake, the edge cases of its
// protocol, the caller checks, unique ids under concurrent sends, ids in creation order, one
// report per deleted message, and purge by age.
#include <set>
#include <thread>

#include "hub/storage/database.h"
#include "hub/storage/objects.h"
#include "hub/util/clock.h"
#include "hub_fixture.h"

namespace {

using OrderedJson = nlohmann::ordered_json;

class Player {
public:
    Player(const TestHub& hub, const std::string& device) : hub_(hub), session_(hub.device(device)) {}
    const std::string& id() const { return session_.userId; }
    const bfc::Session& session() const { return session_; }

    std::string send(const std::string& room, const std::string& to, const std::string& command,
                     const Json& content = Json::object()) {
        Json reply = hub_.rpcJson(session_, "send_hub_inbox",
                                  {{"room_name", room},
                                   {"recipient_id", to},
                                   {"sender_id", id()},
                                   {"command", command},
                                   {"content", content}});
        EXPECT_EQ(reply["success"], true);
        return reply["message_id"];
    }
    // The listed messages in the order of the reply.
    OrderedJson retrieve(const std::string& room) {
        auto r =
            hub_.rpc(session_, "retrieve_hub_inbox", Json{{"room_name", room}, {"owner_id", id()}}.dump());
        EXPECT_EQ(r.status, 200) << r.body;
        auto j = OrderedJson::parse(r.body);
        EXPECT_EQ(j["success"], true);
        EXPECT_TRUE(j["timestamp"].is_number_integer());
        EXPECT_TRUE(j["content"].is_object());
        return j["content"];
    }
    Json remove(const std::string& room, const std::vector<std::string>& ids) {
        return hub_.rpcJson(session_, "delete_hub_inbox", {{"room_name", room}, {"message_ids", ids}});
    }

private:
    const TestHub& hub_;
    bfc::Session session_;
};

std::vector<std::string> commands(const OrderedJson& content) {
    std::vector<std::string> out;
    for (const auto& [id, m] : content.items()) out.push_back(m["command"]);
    return out;
}

class InboxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hub = new TestHub(); }
    static void TearDownTestSuite() {
        delete hub;
        hub = nullptr;
    }
    static TestHub* hub;
};
TestHub* InboxTest::hub = nullptr;

TEST_F(InboxTest, WholePartnerHandshake) {
    const std::string room = "Story_Handshake";
    Player a(*hub, "device-hs-a-0001"), b(*hub, "device-hs-b-0001");
    Json infoA{{"BodyIndex", 1}, {"FaceIndex", 2}, {"FaceSnapUrl", "http://h/i/a.png"},
               {"FlagIndex", 3}, {"HairIndex", 4}, {"SkinColor", "FF8000FF"},
               {"SportIndex", 5}};
    std::string infoIdA = a.send(room, "Any", "Info", infoA);
    std::string infoIdB = b.send(room, "Any", "Info", infoA);

    // Each lists both "Info" messages, its own included, oldest first.
    auto seenByA = a.retrieve(room);
    ASSERT_EQ(seenByA.size(), 2u);
    EXPECT_EQ(seenByA.begin().key(), infoIdA);
    EXPECT_EQ(seenByA[infoIdA]["sender_id"], a.id());
    EXPECT_EQ(seenByA[infoIdA]["recipient_id"], "Any");
    EXPECT_EQ(seenByA[infoIdA]["content"], infoA);
    EXPECT_EQ(b.retrieve(room).size(), 2u);

    std::string invite = a.send(room, b.id(), "Invite");
    EXPECT_EQ(commands(a.retrieve(room)), (std::vector<std::string>{"Info", "Info"}));
    auto seenByB = b.retrieve(room);
    EXPECT_EQ(commands(seenByB), (std::vector<std::string>{"Info", "Info", "Invite"}));
    EXPECT_EQ(seenByB[invite]["content"], Json::object());

    EXPECT_EQ(b.remove(room, {invite})["success"], true);
    std::string accept = b.send(room, a.id(), "Accept");
    EXPECT_EQ(commands(a.retrieve(room)), (std::vector<std::string>{"Info", "Info", "Accept"}));

    EXPECT_EQ(a.remove(room, {accept, infoIdA})["deleted"], 2);
    std::string role = a.send(room, b.id(), "Role", {{"Role", "Coach"}});
    auto roleSeen = b.retrieve(room);
    EXPECT_EQ(commands(roleSeen), (std::vector<std::string>{"Info", "Role"}));
    EXPECT_EQ(roleSeen[role]["content"]["Role"], "Coach");
    EXPECT_EQ(b.remove(room, {role, infoIdB})["deleted"], 2);

    // The dialogue: "Next" triggers both ways.
    std::string next1 = a.send(room, b.id(), "Next", {{"Next", "row_1"}});
    std::string next2 = b.send(room, a.id(), "Next", {{"Next", "row_2"}});
    auto forB = b.retrieve(room);
    ASSERT_EQ(forB.size(), 1u);
    EXPECT_EQ(forB[next1]["content"]["Next"], "row_1");
    EXPECT_EQ(forB[next1]["recipient_id"], b.id());
    auto forA = a.retrieve(room);
    ASSERT_EQ(forA.size(), 1u);
    EXPECT_EQ(forA[next2]["content"]["Next"], "row_2");
}

TEST_F(InboxTest, RejectionFlow) {
    const std::string room = "Story_Reject";
    Player a(*hub, "device-rj-a-0001"), b(*hub, "device-rj-b-0001");
    a.send(room, "Any", "Info");
    b.send(room, "Any", "Info");
    std::string invite = a.send(room, b.id(), "Invite");
    b.remove(room, {invite});
    std::string reject = b.send(room, a.id(), "Reject");
    EXPECT_EQ(commands(a.retrieve(room)), (std::vector<std::string>{"Info", "Info", "Reject"}));
    EXPECT_EQ(a.remove(room, {reject})["deleted"], 1);
    EXPECT_EQ(commands(a.retrieve(room)), (std::vector<std::string>{"Info", "Info"}));
}

TEST_F(InboxTest, EmptyRoomAndRetrieveRemovesNothing) {
    Player a(*hub, "device-empty-0001");
    auto r = hub->rpc(a.session(), "retrieve_hub_inbox",
                      Json{{"room_name", "Nobody_Here"}, {"owner_id", a.id()}}.dump());
    ASSERT_EQ(r.status, 200);
    auto j = parse(r.body);
    EXPECT_EQ(j["content"], Json::object());
    EXPECT_NE(r.body.find("\"content\":{}"), std::string::npos);  // an object, not an array
    int64_t ts = j["timestamp"];
    EXPECT_LE(std::llabs(ts - bfh::unixMillis()), 60000);

    std::string id = a.send("Keep", "Any", "Info");
    EXPECT_EQ(a.retrieve("Keep").size(), 1u);
    EXPECT_EQ(a.retrieve("Keep").size(), 1u);
    EXPECT_EQ(a.retrieve("Keep").begin().key(), id);
}

TEST_F(InboxTest, MessageIdsAreMillisecondTimes) {
    Player a(*hub, "device-ids-00001");
    int64_t before = bfh::unixMillis();
    std::string id = a.send("Ids", "Any", "Info");
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }));
    int64_t ms = std::stoll(id);
    EXPECT_GE(ms, before);
    EXPECT_LE(ms, bfh::unixMillis() + 1000);
    // Rapid sends in one room take the following milliseconds.
    std::set<std::string> ids{id};
    for (int i = 0; i < 20; ++i) ids.insert(a.send("Ids", "Any", "Info"));
    EXPECT_EQ(ids.size(), 21u);
}

TEST_F(InboxTest, DeletePassesOverUnknownEmptyAndForeignIds) {
    const std::string room = "Story_Delete";
    Player a(*hub, "device-del-a-001"), b(*hub, "device-del-b-001"), c(*hub, "device-del-c-001");
    std::string infoC = c.send(room, "Any", "Info");
    std::string cToB = c.send(room, b.id(), "Invite");
    std::string aInfo = a.send(room, "Any", "Info");

    auto r = a.remove(room, {"", "123", "not-a-number", infoC, cToB});
    EXPECT_EQ(r["success"], true);
    EXPECT_EQ(r["deleted"], 0);
    EXPECT_EQ(b.retrieve(room).size(), 3u);  // C's Info, C's invite to B, A's Info
    EXPECT_EQ(a.remove(room, {aInfo, aInfo})["deleted"], 1);
    EXPECT_EQ(a.remove(room, {aInfo})["deleted"], 0);  // already gone
    EXPECT_EQ(a.remove(room, {})["success"], true);
    // The recipient may delete what was addressed to it.
    EXPECT_EQ(b.remove(room, {cToB})["deleted"], 1);
}

TEST_F(InboxTest, RetrieveListsOnlyTheCallersAndAnyMessages) {
    const std::string room = "Story_Private";
    Player a(*hub, "device-pv-a-0001"), b(*hub, "device-pv-b-0001"), c(*hub, "device-pv-c-0001");
    a.send(room, b.id(), "Invite");
    a.send(room, "Any", "Info");
    EXPECT_EQ(commands(c.retrieve(room)), (std::vector<std::string>{"Info"}));
    EXPECT_EQ(commands(b.retrieve(room)), (std::vector<std::string>{"Invite", "Info"}));
}

TEST_F(InboxTest, RoomsAreSeparate) {
    Player a(*hub, "device-rooms-001");
    a.send("Room_One", "Any", "Info");
    EXPECT_EQ(a.retrieve("Room_Two").size(), 0u);
    EXPECT_EQ(a.retrieve("Room_One").size(), 1u);
}

TEST_F(InboxTest, RequestsThatAreRefused) {
    Player a(*hub, "device-bad-00001"), b(*hub, "device-bad-00002");
    auto send = [&](Json payload) { return hub->rpc(a.session(), "send_hub_inbox", payload.dump()); };
    Json ok{{"room_name", "R"},
            {"recipient_id", "Any"},
            {"sender_id", a.id()},
            {"command", "Info"},
            {"content", Json::object()}};
    struct Case {
        const char* name;
        std::string field;
        Json value;
    } cases[] = {
        {"someone else's sender id", "sender_id", b.id()},
        {"room name too long", "room_name", std::string(65, 'r')},
        {"empty room name", "room_name", ""},
        {"room name not a string", "room_name", 5},
        {"command too long", "command", std::string(33, 'c')},
        {"empty command", "command", ""},
        {"no recipient", "recipient_id", nullptr},
        {"content is an array", "content", Json::array({1, 2})},
        {"content is a string", "content", "text"},
        {"content is missing", "content", nullptr},
        {"content too big", "content", Json{{"big", std::string(5000, 'x')}}},
    };
    for (const auto& c : cases) {
        Json payload = ok;
        if (c.value.is_null()) payload.erase(c.field);
        else payload[c.field] = c.value;
        auto r = send(payload);
        EXPECT_EQ(r.status, 400) << c.name << ": " << r.body;
        EXPECT_EQ(parse(r.body)["code"], 3) << c.name;
    }
    EXPECT_EQ(send(ok).status, 200);
    Json noSender = ok;
    noSender.erase("sender_id");
    EXPECT_EQ(send(noSender).status, 200);  // the session says who sends

    auto notJson = hub->rpc(a.session(), "send_hub_inbox", "{not json");
    EXPECT_EQ(notJson.status, 400);
    auto spy =
        hub->rpc(a.session(), "retrieve_hub_inbox", Json{{"room_name", "R"}, {"owner_id", b.id()}}.dump());
    EXPECT_EQ(spy.status, 400);
    EXPECT_NE(parse(spy.body)["message"].get<std::string>().find("owner_id"), std::string::npos);
    auto badIds =
        hub->rpc(a.session(), "delete_hub_inbox", Json{{"room_name", "R"}, {"message_ids", "x"}}.dump());
    EXPECT_EQ(badIds.status, 400);
}

TEST_F(InboxTest, ConcurrentSendsGetUniqueIds) {
    const std::string room = "Story_Concurrent";
    constexpr int kThreads = 8, kEach = 25;
    std::vector<bfc::Session> sessions;
    for (int t = 0; t < kThreads; ++t)
        sessions.push_back(hub->device("device-conc-" + std::to_string(t) + "-0000"));
    std::vector<std::vector<std::string>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            auto http = hub->http();
            for (int i = 0; i < kEach; ++i) {
                Json p{{"room_name", room},
                       {"recipient_id", "Any"},
                       {"command", "Next"},
                       {"content", {{"Next", std::to_string(i)}}}};
                auto r = http.request("POST", "/v2/rpc/send_hub_inbox?unwrap", p.dump(),
                                      {{"Authorization", "Bearer " + sessions[t].token}});
                if (r.status == 200) ids[t].push_back(parse(r.body)["message_id"]);
            }
        });
    for (auto& t : threads) t.join();
    std::set<std::string> all;
    for (const auto& v : ids) {
        EXPECT_EQ(v.size(), size_t(kEach));
        all.insert(v.begin(), v.end());
    }
    EXPECT_EQ(all.size(), size_t(kThreads * kEach));
    Player reader(*hub, "device-conc-reader");
    EXPECT_EQ(reader.retrieve(room).size(), size_t(kThreads * kEach));
}

TEST_F(InboxTest, ASendersMessagesKeepTheirOrderAfterAnotherSendersBurstIsDeleted) {
    const std::string room = "Story_Order";
    Player a(*hub, "device-order-0001"), b(*hub, "device-order-0002");
    // A burst of B's messages that has run ahead of the clock: the next 900 milliseconds are
    // taken, so A's first message gets an id after them.
    std::vector<std::string> burst;
    {
        bfh::Connection db((std::filesystem::path(hub->options().dataDir) / "hub.sqlite").string());
        const int64_t now = bfh::unixMillis();
        const std::string value = Json{
            {"command", "Burst"},
            {"sender_id", b.id()},
            {"recipient_id", "Any"},
            {"content",
             Json::object()}}.dump();
        db.exec("BEGIN");
        for (int i = 1; i <= 900; ++i) {
            burst.push_back(std::to_string(now + i));
            auto& insert = db.prepare(
                "INSERT INTO "
                "storage(collection,key,user_id,value,version,read,write,create_time,update_time) "
                "VALUES(?,?,?,?,'v',0,0,?,?)");
            insert.bind(1, "hub_inbox." + room)
                .bind(2, burst.back())
                .bind(3, bfh::kSystemUserId)
                .bind(4, value);
            insert.bind(5, now / 1000).bind(6, now / 1000);
            insert.step();
        }
        db.exec("COMMIT");
    }
    const std::string first = a.send(room, "Any", "First");
    for (size_t at = 0; at < burst.size(); at += 100)
        b.remove(room, std::vector<std::string>(burst.begin() + long(at), burst.begin() + long(at + 100)));
    const std::string second = a.send(room, "Any", "Second");
    EXPECT_GT(std::stoll(second), std::stoll(first));
    EXPECT_EQ(commands(a.retrieve(room)), (std::vector<std::string>{"First", "Second"}));
}

TEST_F(InboxTest, OfTwoDeletesOfOneMessageAtOnceExactlyOneReportsIt) {
    const std::string room = "Story_DoubleDelete";
    Player a(*hub, "device-twice-0001"), b(*hub, "device-twice-0002");
    for (int round = 0; round < 20; ++round) {
        const std::string id = a.send(room, b.id(), "Invite");
        Json byA, byB;
        std::thread other([&] { byB = b.remove(room, {id}); });
        byA = a.remove(room, {id});
        other.join();
        EXPECT_EQ(byA["deleted"].get<int>() + byB["deleted"].get<int>(), 1) << "round " << round;
    }
    EXPECT_TRUE(b.retrieve(room).empty());
}

TEST(InboxAge, OldMessagesAreNoLongerListedAndArePurged) {
    TestHub hub([](bfh::Options& o) { o.inboxMaxAge = 1; });
    Player a(hub, "device-age-00001"), b(hub, "device-age-00002");
    std::string old = a.send("Aging", b.id(), "Invite");
    EXPECT_EQ(b.retrieve("Aging").size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(b.retrieve("Aging").size(), 0u);
    std::string fresh = a.send("Aging", b.id(), "Invite");  // purges the room
    auto listed = b.retrieve("Aging");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.begin().key(), fresh);
    EXPECT_EQ(a.remove("Aging", {old})["deleted"], 0);  // no longer stored
}

}  // namespace
