// The realtime room of NakamaService against the hub's socket: join, members present, messages
// both ways, leave, and what happens without a room or with a bad target or message.
#include "online_fixture.h"
#include "platform/base/log.h"
#include "platform/core/scene.h"
#include "platform/nakama/socket.h"
#include "services/online/nakama_service.h"

using namespace Brightfield;
using platform::Json;

namespace {

// The other member: a socket of its own on the same hub.
struct OtherMember {
    // Declared before the socket because members are built in this order: the Peer constructor
    // returns with a session, and the socket's connect call below needs that session's token.
    Peer peer;
    platform::nakama::Socket socket;
    std::string channelId;
    OtherMember(uint16_t port) : peer(port, "other-member-device") {
        // Connecting is asynchronous, so the constructor drives both the socket and the HTTP layer
        // itself until the open callback has run. A finished OtherMember can therefore join a room
        // at once.
        bool open = false;
        socket.connect(
            "http", "127.0.0.1", port, peer.client().session()->token(), [&] { open = true; },
            [](const platform::nakama::Error&) {});
        while (!open) socket.poll(), platform::Http::poll(5);
    }
    void join(const std::string& room) {
        // Both callbacks end the wait. After a refused join channelId keeps its former value,
        // which is empty for a new member.
        bool done = false;
        socket.joinChat(
            room, platform::nakama::ChannelType::Room, false, false,
            [&](const platform::nakama::Channel& c) {
                channelId = c.id;
                done = true;
            },
            [&](const platform::nakama::Error&) { done = true; });
        while (!done) socket.poll(), platform::Http::poll(5);
    }
};

// Gives the live component, for the tests that hand events straight to its socket handlers.
NakamaService* service() { return platform::findObjectOfType<NakamaService>(); }

}  // namespace

class RoomTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        connectToNewHub(hub);
        if (HasFatalFailure()) return;
    }
    void TearDown() override {
        // The base class goes first: it resets the engine and polls HTTP once more while the hub
        // is still running. Only then does the reset of the pointer stop the hub process.
        OnlineTest::TearDown();
        hub.reset();
    }
    void join(const std::string& room) {
        int joined = 0;
        // The listener is added before the request, so the event cannot slip by between the two.
        NakamaService::OnSelfJoinedRoom().add([&] { ++joined; });
        NakamaService::JoinRoom(room);
        ASSERT_TRUE(runUntil([&] { return joined == 1; }));
    }
    std::unique_ptr<TestHub> hub;
};

TEST_F(RoomTest, JoinSendReceiveLeave) {
    join("Meeting");
    EXPECT_TRUE(platform::Log::contains("Meeting"));
    // The service counts itself among the members, so a room without others holds exactly one id.
    EXPECT_EQ(NakamaService::PlayerIds(), std::vector<std::string>{NakamaService::ID()});

    OtherMember other(hub->port());
    other.join("Meeting");
    // The other member's arrival reaches the service as a presence event some frames later, hence
    // the wait and not a direct check.
    ASSERT_TRUE(runUntil([] { return NakamaService::PlayerIds().size() == 2; }));
    auto ids = NakamaService::PlayerIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), other.peer.id()), ids.end());

    std::vector<Json> received, sent;
    NakamaService::OnMessageReceived().add([&](const Json& m) { received.push_back(m); });
    NakamaService::OnMessageSent().add([&](const Json& m) { sent.push_back(m); });

    bool acked = false;
    other.socket.writeChatMessage(
        other.channelId, R"({"hello":"there"})",
        [&](const platform::nakama::ChannelMessageAck&) { acked = true; },
        [](const platform::nakama::Error&) {});
    // The other member's socket is polled inside the condition so that its acknowledgement can
    // arrive. The acknowledgement and the delivered message may come in either order, so the wait
    // asks for both.
    ASSERT_TRUE(runUntil([&] {
        other.socket.poll();
        return acked && !received.empty();
    }));
    EXPECT_EQ(received[0]["SenderId"], other.peer.id());
    // The text written to the socket comes out as a parsed object under "Message", next to the
    // sender's id.
    EXPECT_EQ(received[0]["Message"], Json({{"hello", "there"}}));

    auto task = NakamaService::SendMessage(Json{{"turn", 3}});
    ASSERT_TRUE(runUntil([&] { return task.done(); }));
    EXPECT_TRUE(task.succeeded());
    // By the time the task is done the sent event has been raised, once, with the bare message and
    // without the sender wrapper that received messages have.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Json({{"turn", 3}}));
    EXPECT_TRUE(platform::Log::contains("Message Sent"));
    // The sender receives its own message too.
    ASSERT_TRUE(runUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1]["SenderId"], NakamaService::ID());

    // Closing the socket without leaving the chat first is enough for the service to see the
    // member go.
    other.socket.close();
    ASSERT_TRUE(runUntil([] { return NakamaService::PlayerIds().size() == 1; }));

    int left = 0;
    NakamaService::OnSelfLeftRoom().add([&] { ++left; });
    auto leaving = NakamaService::LeaveRoom();
    // The checks after this wait need no further frames: the event, the log line and the emptied
    // member list are all in place when the task is done.
    ASSERT_TRUE(runUntil([&] { return leaving.done(); }));
    EXPECT_EQ(left, 1);
    EXPECT_TRUE(platform::Log::contains("Left Room"));
    EXPECT_TRUE(NakamaService::PlayerIds().empty());
}

// SetUp has connected the service, but no room was joined.
TEST_F(RoomTest, WithoutARoomNothingIsSentOrRaised) {
    int sent = 0, left = 0;
    NakamaService::OnMessageSent().add([&](const Json&) { ++sent; });
    NakamaService::OnSelfLeftRoom().add([&] { ++left; });
    auto task = NakamaService::SendMessage(Json{{"a", 1}});
    // No frame has run since the call, so without a room the task must come back already finished.
    EXPECT_TRUE(task.done());
    auto leaving = NakamaService::LeaveRoom();
    EXPECT_TRUE(leaving.done());
    // A few frames give an event raised late the chance to show up before the counts are checked.
    frames(3);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(left, 0);
    EXPECT_FALSE(platform::Log::contains("Message Sent"));
}

TEST_F(RoomTest, ARefusedJoinOnlyLogs) {
    int joined = 0, failed = 0;
    NakamaService::OnSelfJoinedRoom().add([&] { ++joined; });
    NakamaService::OnFailedToJoinRoom().add([&] { ++failed; });
    NakamaService::JoinRoom(std::string(65, 'x'));  // over the server's 64 characters
    // The log line is the only sign of a refusal, so the wait is on it. Neither the joined nor the
    // failed event may follow.
    ASSERT_TRUE(runUntil([] { return platform::Log::contains("[Nakama] Join room"); }));
    EXPECT_EQ(joined, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(NakamaService::PlayerIds().empty());
}

TEST_F(RoomTest, AJoinCutOffByTheServerGoingIsCancelled) {
    int failed = 0;
    NakamaService::OnFailedToJoinRoom().add([&] { ++failed; });
    // stop() returns after the process has ended, so the join below starts with no server there.
    // Unlike a refusal, this case does raise the failed event.
    hub->stop();
    NakamaService::JoinRoom("Gone");
    ASSERT_TRUE(runUntil([&] { return failed == 1; }, 15));
}

TEST_F(RoomTest, PresenceJoinsComeBeforeLeavesAndOtherRoomsAreIgnored) {
    join("Meeting");
    NakamaService* s = service();
    platform::nakama::ChannelPresenceEvent both;
    // Taken from the joined room, so the handler accepts the event as its own.
    both.channelId = s->ChannelId();
    both.joins = {{"u-1", "s-1", "one", false}, {"u-2", "s-2", "two", false}};
    // "u-1" both joins and leaves in this one event. Joins first adds u-1 and u-2 and then removes
    // u-1, leaving u-2; the other order would leave u-1 behind as a member.
    both.leaves = {{"u-1", "s-1", "one", false}};
    s->Socket_ReceivedChannelPresence(both);
    auto ids = NakamaService::PlayerIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "u-1"), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "u-2"), 1);

    platform::nakama::ChannelPresenceEvent elsewhere;
    // This id differs from the joined channel's, so the handler must drop the event and u-3 must
    // not appear.
    elsewhere.channelId = "2...Elsewhere";
    elsewhere.joins = {{"u-3", "s-3", "three", false}};
    s->Socket_ReceivedChannelPresence(elsewhere);
    ids = NakamaService::PlayerIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "u-3"), 0);
}

TEST_F(RoomTest, AMessageWhoseContentIsNotAnObjectIsPassedOver) {
    int received = 0;
    NakamaService::OnMessageReceived().add([&](const Json&) { ++received; });
    // The first two are valid JSON but an array and a string, and the third does not parse at all.
    // The handler is called directly, so no server is involved.
    for (const char* content : {"[1,2]", "\"text\"", "not json", ""}) {
        platform::nakama::ChannelMessage message;
        message.senderId = "peer";
        message.content = content;
        service()->Socket_ReceivedChannelMessage(message);
    }
    EXPECT_EQ(received, 0);
    EXPECT_TRUE(platform::Log::contains("is not a JSON object; passed over"));
}
