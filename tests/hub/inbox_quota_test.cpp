// The partner inbox's quotas under a hostile player: one sender's flood of a story room only
// replaces its own oldest messages, and a retrieve of any room stays far under the game's
// 4 MiB reply limit while every other player's messages are still listed.
#include <map>
#include <thread>

#include "hub/storage/database.h"
#include "hub_fixture.h"

namespace {

// What a retrieve may take at most, string-wrapped: a quarter of the game's 4 MiB reply limit.
constexpr size_t kReplyBound = 1u << 20;

// A content object of about `bytes` bytes of JSON.
Json filler(size_t bytes) { return Json{{"x", std::string(bytes - 8, 'f')}}; }

class Sender {
public:
    Sender(const TestHub& hub, const std::string& device) : hub_(hub), session_(hub.device(device)) {}
    const std::string& id() const { return session_.userId; }

    // The message id, or "" when the send was refused.
    std::string send(const std::string& room, const std::string& to, const std::string& command,
                     const Json& content) {
        auto r = hub_.rpc(
            session_, "send_hub_inbox",
            Json{{"room_name", room}, {"recipient_id", to}, {"command", command}, {"content", content}}
                .dump());
        return r.status == 200 ? parse(r.body)["message_id"].get<std::string>() : std::string();
    }
    // The retrieve as the game makes it (string-wrapped), so the size is what the game reads.
    bfc::Reply retrieve(const std::string& room) {
        Json wrapped = Json{{"room_name", room}, {"owner_id", id()}}.dump();
        return hub_.http().request("POST", "/v2/rpc/retrieve_hub_inbox", wrapped.dump(),
                                   {{"Authorization", "Bearer " + session_.token}});
    }
    static Json listed(const bfc::Reply& reply) {
        return parse(parse(reply.body)["payload"].get<std::string>())["content"];
    }

private:
    const TestHub& hub_;
    bfc::Session session_;
};

// Messages of each sender in a listing.
std::map<std::string, size_t> countBySender(const Json& content) {
    std::map<std::string, size_t> counts;
    for (const auto& [id, message] : content.items()) ++counts[message["sender_id"].get<std::string>()];
    return counts;
}

// These hubs leave the request rates off: the floods here test the module's bounds alone.
void ratesOff(bfh::Options& o) { o.rates = bfh::RateLimits::unlimited(); }

TEST(InboxQuota, OneSendersFloodOfARoomLeavesItReadableForEveryone) {
    TestHub hub(ratesOff);
    const std::string room = "PlayingHurt";
    Sender friendly(hub, "device-quota-friend"), flooder(hub, "device-quota-flood"),
        reader(hub, "device-quota-reader");
    const std::string info = friendly.send(room, "Any", "Info", Json{{"FaceIndex", 1}});
    ASSERT_FALSE(info.empty());
    // 1,100 messages of 4 KB: 4.4 MiB, more than the game accepts in one reply.
    std::string newest;
    for (int i = 0; i < 1100; ++i) newest = flooder.send(room, "Any", "Info", filler(4000));
    ASSERT_FALSE(newest.empty()) << "a send past the quota replaces, it is not refused";
    const std::string invite = friendly.send(room, reader.id(), "Invite", Json::object());

    auto reply = reader.retrieve(room);
    ASSERT_EQ(reply.status, 200);
    EXPECT_LT(reply.body.size(), kReplyBound);
    const Json content = Sender::listed(reply);
    EXPECT_TRUE(content.contains(info));
    EXPECT_TRUE(content.contains(invite));
    EXPECT_TRUE(content.contains(newest)) << "the flooder's newest message is kept";
    const size_t flooded = countBySender(content)[flooder.id()];
    EXPECT_GE(flooded, 10u);
    EXPECT_LE(flooded * 4000, 65536u) << "at most 64 KiB of one sender's messages stay in a room";
}

TEST(InboxQuota, ManySendersCannotPushAPlayersMessagesOutOfTheReply) {
    TestHub hub(ratesOff);
    const std::string room = "PillsBeforeFinal";
    Sender partner(hub, "device-many-partner"), reader(hub, "device-many-reader");
    const std::string info = partner.send(room, "Any", "Info", Json{{"FaceIndex", 2}});
    const std::string invite = partner.send(room, reader.id(), "Invite", Json::object());
    // 40 senders of 64 KiB each: 2.5 MiB of "Any" messages, newer than the partner's, and
    // direct messages to the reader from each of them.
    std::vector<std::string> flooders;
    for (int s = 0; s < 40; ++s) {
        Sender flooder(hub, "device-many-flood-" + std::to_string(s));
        flooders.push_back(flooder.id());
        for (int i = 0; i < 17; ++i) flooder.send(room, "Any", "Noise", filler(4000));
        flooder.send(room, reader.id(), "Invite", filler(4000));
    }

    auto reply = reader.retrieve(room);
    ASSERT_EQ(reply.status, 200);
    EXPECT_LT(reply.body.size(), kReplyBound);
    const Json content = Sender::listed(reply);
    EXPECT_TRUE(content.contains(info)) << "the partner's announcement is still listed";
    EXPECT_TRUE(content.contains(invite)) << "the partner's invitation is still listed";
    auto counts = countBySender(content);
    for (const auto& id : flooders) EXPECT_GE(counts[id], 1u) << "every sender takes a turn";
}

TEST(InboxQuota, TheBoundsComeFromTheRuntimeSettings) {
    TestHub hub([](bfh::Options& o) {
        ratesOff(o);
        o.runtimeEnv = {{"inbox_sender_messages", "3"},
                        {"inbox_sender_bytes", "2000"},
                        {"inbox_reply_messages", "4"},
                        {"inbox_reply_bytes", "100000"}};
    });
    Sender a(hub, "device-env-a-0001"), b(hub, "device-env-b-0001"), reader(hub, "device-env-reader");
    struct Case {
        const char* what;
        size_t contentBytes;
        int sends;
        size_t kept;  // of a's newest messages
    };
    for (const Case& c : {Case{"past the message count", 20, 5, 3}, Case{"past the bytes", 600, 3, 2}}) {
        const std::string room = std::string("Env ") + c.what;
        std::vector<std::string> ids;
        for (int i = 0; i < c.sends; ++i) ids.push_back(a.send(room, "Any", "Next", filler(c.contentBytes)));
        const Json content = Sender::listed(reader.retrieve(room));
        EXPECT_EQ(content.size(), c.kept) << c.what;
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(content.contains(ids[i]), i >= ids.size() - c.kept) << c.what << ": message " << i;
    }
    // A message larger than a sender may keep is refused with its reason.
    auto big = hub.rpc(
        hub.device("device-env-big-001"), "send_hub_inbox",
        Json{{"room_name", "Env"}, {"recipient_id", "Any"}, {"command", "Info"}, {"content", filler(3000)}}
            .dump());
    EXPECT_EQ(big.status, 400);
    EXPECT_NE(parse(big.body)["message"].get<std::string>().find("2000 bytes"), std::string::npos)
        << big.body;
    // The reply takes 4 messages: the senders take turns, newest first.
    std::vector<std::string> fromA, fromB;
    for (int i = 0; i < 3; ++i) {
        fromA.push_back(a.send("Env reply", "Any", "Next", filler(20)));
        fromB.push_back(b.send("Env reply", "Any", "Next", filler(20)));
    }
    const Json content = Sender::listed(reader.retrieve("Env reply"));
    EXPECT_EQ(content.size(), 4u);
    for (const auto* ids : {&fromA, &fromB}) {
        EXPECT_TRUE(content.contains((*ids)[2]));
        EXPECT_TRUE(content.contains((*ids)[1]));
        EXPECT_FALSE(content.contains((*ids)[0]));
    }
}

TEST(InboxQuota, ConcurrentSendsOfOneSenderKeepItsBound) {
    TestHub hub([](bfh::Options& o) {
        ratesOff(o);
        o.runtimeEnv = {{"inbox_sender_messages", "10"}};
    });
    const bfc::Session flooder = hub.device("device-conc-quota-1");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            auto http = hub.http();
            for (int i = 0; i < 30; ++i)
                http.request("POST", "/v2/rpc/send_hub_inbox?unwrap",
                             Json{{"room_name", "Concurrent quota"},
                                  {"recipient_id", "Any"},
                                  {"command", "Next"},
                                  {"content", Json::object()}}
                                 .dump(),
                             {{"Authorization", "Bearer " + flooder.token}});
        });
    for (auto& t : threads) t.join();
    Sender reader(hub, "device-conc-quota-r");
    EXPECT_EQ(Sender::listed(reader.retrieve("Concurrent quota")).size(), 10u);
}

TEST(InboxQuota, ALedgerStoredAsAListOfMessagesStillBoundsItsSender) {
    TestHub hub([](bfh::Options& o) {
        ratesOff(o);
        o.runtimeEnv = {{"inbox_sender_messages", "3"}};
    });
    const std::string room = "Ledger list";
    Sender a(hub, "device-ledger-list-a"), reader(hub, "device-ledger-list-r");
    std::vector<std::string> ids;
    for (int i = 0; i < 2; ++i) ids.push_back(a.send(room, "Any", "Next", Json::object()));
    {
        // The ledger as a hub of an earlier release kept it: one object per message.
        bfh::Connection db((std::filesystem::path(hub.options().dataDir) / "hub.sqlite").string());
        auto& update = db.prepare("UPDATE storage SET value=? WHERE collection=? AND key=?");
        update
            .bind(1, Json{{"messages", {{{"id", ids[1]}, {"bytes", 120}}, {{"id", ids[0]}, {"bytes", 120}}}}}
                         .dump())
            .bind(2, "hub_inbox." + room)
            .bind(3, "sender." + a.id());
        update.step();
        ASSERT_EQ(db.changes(), 1);
    }
    for (int i = 0; i < 2; ++i) ids.push_back(a.send(room, "Any", "Next", Json::object()));
    const Json content = Sender::listed(reader.retrieve(room));
    EXPECT_EQ(content.size(), 3u);
    EXPECT_FALSE(content.contains(ids[0])) << "the oldest message counted by the listed ledger is evicted";
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_TRUE(content.contains(ids[i])) << "message " << i;
}

}  // namespace
