// The realtime socket: handshake, cid, room channels with presence, messages and acks, kept
// messages of rooms joined with persistence, statuses, socket RPC, the error envelopes, the
// answer to messages the hub does not offer, and the size limit.
#include "hub_fixture.h"

namespace {

// Runs scripted socket conversations against one hub that all the tests share, with two device
// sessions, a and b, as the users. Each test opens its own sockets through open or a SocketClient
// of its own, sends frames and reads the answers with next. Because next takes whatever message
// comes first, a test has to read the messages in the order the hub sends them, also those it
// doesn't check. A bare next(*s) is such a skipped message, and removing one shifts every later
// read on that socket. Rooms outlive a single test in the shared hub, so tests that count messages
// use room names of their own.
class RealtimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        hub = new TestHub();
        a = hub->device("device-rt-a-0001");
        b = hub->device("device-rt-b-0001");
    }
    static void TearDownTestSuite() {
        delete hub;
        hub = nullptr;
    }
    // Passes status=false, so connecting doesn't announce the user and no status event slips in
    // among the messages a test expects. A failed handshake is recorded with EXPECT, because
    // ASSERT can't be used in a function that returns a value; the socket is returned either way.
    std::unique_ptr<bfc::SocketClient> open(const bfc::Session& s) {
        auto socket = std::make_unique<bfc::SocketClient>();
        int status = socket->connect("127.0.0.1", hub->port(), "/ws?lang=en&status=false&token=" + s.token);
        EXPECT_EQ(status, 101);
        return socket;
    }
    // Throws when nothing arrives, which GoogleTest reports as a failure, so the test ends at the
    // missing message instead of running on with later reads out of step.
    static Json next(bfc::SocketClient& s) {
        auto m = s.receive();
        if (!m) throw std::runtime_error("no message arrived");
        return parse(*m);
    }
    // Static because GoogleTest builds a new fixture object for each test, while the hub and the
    // sessions must last for the whole suite.
    static TestHub* hub;
    static bfc::Session a, b;
};
TestHub* RealtimeTest::hub = nullptr;
bfc::Session RealtimeTest::a, RealtimeTest::b;

TEST_F(RealtimeTest, HandshakeNeedsAValidToken) {
    // A complete upgrade request, so the token is the only reason left for the 401. Sending it as
    // plain HTTP lets the test read the refusal's type and body too.
    const bfc::Headers upgrade{{"Connection", "Upgrade"},
                               {"Upgrade", "websocket"},
                               {"Sec-WebSocket-Version", "13"},
                               {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
    for (std::string target : {"/ws?token=bad.token.here", "/ws"}) {
        auto r = hub->http().request("GET", target, "", upgrade);
        EXPECT_EQ(r.status, 401) << target;
        // rfind with position 0 matches only at the start, so a charset after the type is allowed.
        EXPECT_EQ(r.contentType.rfind("text/plain", 0), 0u);
        EXPECT_FALSE(r.body.empty());
    }
    bfc::SocketClient refused;
    EXPECT_NE(refused.connect("127.0.0.1", hub->port(), "/ws?token=x"), 101);
}

TEST_F(RealtimeTest, PingCarriesTheCid) {
    auto s = open(a);
    s->send(R"({"cid":"1","ping":{}})");
    EXPECT_EQ(next(*s), Json::parse(R"({"cid":"1","pong":{}})"));
    // Without a cid in the request the reply must have no cid key at all; comparing whole objects
    // would catch even an empty one.
    s->send(R"({"ping":{}})");
    EXPECT_EQ(next(*s), Json::parse(R"({"pong":{}})"));
}

TEST_F(RealtimeTest, RoomChannelPresenceAndMessages) {
    auto sa = open(a);
    auto sb = open(b);
    sa->send(
        R"({"cid":"5","channel_join":{"target":"Lobby_Room","type":1,"persistence":false,"hidden":false}})");
    Json joinedA = next(*sa);
    EXPECT_EQ(joinedA["cid"], "5");
    EXPECT_EQ(joinedA["channel"]["id"], "2...Lobby_Room");
    EXPECT_EQ(joinedA["channel"]["room_name"], "Lobby_Room");
    // A is the first in the room. The reply leaves presences out rather than sending an empty
    // list, and likewise leaves out persistence when it is false.
    EXPECT_FALSE(joinedA["channel"].contains("presences"));
    EXPECT_EQ(joinedA["channel"]["self"]["user_id"], a.userId);
    EXPECT_FALSE(joinedA["channel"]["self"].contains("persistence"));
    Json ownJoin = next(*sa);
    // Events carry no cid, even when the socket's own request caused them. That is how a client
    // tells them from replies.
    EXPECT_FALSE(ownJoin.contains("cid"));
    EXPECT_EQ(ownJoin["channel_presence_event"]["joins"][0]["user_id"], a.userId);

    sb->send(R"({"cid":"6","channel_join":{"target":"Lobby_Room","type":1}})");
    Json joinedB = next(*sb);
    // The list holds those who were in the room before, so B sees A but not itself. B's own join
    // comes as a separate event after the reply.
    ASSERT_EQ(joinedB["channel"]["presences"].size(), 1u);
    EXPECT_EQ(joinedB["channel"]["presences"][0]["user_id"], a.userId);
    EXPECT_EQ(joinedB["channel"]["self"]["persistence"], true);  // absent persistence means true
    EXPECT_EQ(next(*sb)["channel_presence_event"]["joins"][0]["user_id"], b.userId);
    Json seenByA = next(*sa);
    EXPECT_EQ(seenByA["channel_presence_event"]["joins"][0]["session_id"],
              joinedB["channel"]["self"]["session_id"]);

    sa->send(
        R"({"cid":"7","channel_message_send":{"channel_id":"2...Lobby_Room","content":"{\"turn\":3}"}})");
    Json own = next(*sa);  // the sender's copy comes before its ack
    ASSERT_TRUE(own.contains("channel_message")) << own;
    Json ack = next(*sa);
    EXPECT_EQ(ack["cid"], "7");
    Json m = next(*sb)["channel_message"];
    EXPECT_EQ(m["sender_id"], a.userId);
    EXPECT_EQ(m["username"], a.username);
    // The content is JSON text inside a JSON string, so it needs a second parse. Comparing parsed
    // values ignores spacing.
    EXPECT_EQ(parse(m["content"]), Json::parse(R"({"turn":3})"));
    EXPECT_EQ(m["code"], 0);
    EXPECT_EQ(m["persistent"], false);
    EXPECT_EQ(m["room_name"], "Lobby_Room");
    // The id ties the ack that A got to the copy that B got, which shows both speak of the same
    // message.
    EXPECT_EQ(ack["channel_message_ack"]["message_id"], m["message_id"]);
    EXPECT_EQ(ack["channel_message_ack"]["channel_id"], "2...Lobby_Room");
    EXPECT_TRUE(ack["channel_message_ack"]["create_time"].is_string());

    sb->send(R"({"cid":"8","channel_leave":{"channel_id":"2...Lobby_Room"}})");
    // A leave is answered with the bare cid and no body.
    EXPECT_EQ(next(*sb), Json::parse(R"({"cid":"8"})"));
    EXPECT_EQ(next(*sa)["channel_presence_event"]["leaves"][0]["user_id"], b.userId);

    // B joins again so that the close below has a room to drop out of. The three reads that follow
    // clear B's reply, B's own join and A's notice of it; otherwise A's next read would return the
    // join instead of the leave.
    sb->send(R"({"cid":"9","channel_join":{"target":"Lobby_Room","type":1}})");
    next(*sb);
    next(*sb);
    next(*sa);  // B's join
    sb->close();
    EXPECT_EQ(next(*sa)["channel_presence_event"]["leaves"][0]["user_id"], b.userId);
}

TEST_F(RealtimeTest, ErrorEnvelopes) {
    auto s = open(a);
    // The fifth case sends a JSON array to a room that was never joined and expects the content
    // error, not the membership one, so the content is checked first. The third target is 65
    // characters, one over the limit.
    struct Case {
        std::string frame;
        int code;
        std::string message;  // empty: not compared
    } cases[] = {
        {R"({"cid":"1","channel_join":{"target":"R","type":2}})", 3, "Invalid channel type"},
        {R"({"cid":"2","channel_join":{"target":"","type":1}})", 3, "Invalid channel target"},
        {R"({"cid":"3","channel_join":{"target":")" + std::string(65, 'x') + R"(","type":1}})", 3, ""},
        {R"({"cid":"4","channel_message_send":{"channel_id":"2...Elsewhere","content":"{}"}})", 3,
         "Must join channel before sending messages"},
        {R"({"cid":"5","channel_message_send":{"channel_id":"2...Elsewhere","content":"[1]"}})", 3,
         "Message content must be a valid JSON object"},
        {R"({"cid":"6","rpc":{"id":"no_such_function"}})", 6, "RPC function not found"},
        {R"({"cid":"7","rpc":{"id":"fail_text"}})", 7, "boom"},
    };
    // All the cases go through one socket, so this also shows that an error envelope leaves the
    // connection open.
    for (const auto& c : cases) {
        s->send(c.frame);
        Json reply = next(*s);
        // Character 8 is the cid only while a frame starts with {"cid":" and has a cid of one
        // character. A new case has to keep that form.
        EXPECT_EQ(reply["cid"], c.frame.substr(8, 1)) << c.frame;
        EXPECT_EQ(reply["error"]["code"], c.code) << c.frame;
        if (!c.message.empty()) {
            EXPECT_EQ(reply["error"]["message"], c.message) << c.frame;
        }
    }
    // A target of exactly 64 characters is fine.
    s->send(R"({"cid":"8","channel_join":{"target":")" + std::string(64, 'y') + R"(","type":1}})");
    EXPECT_TRUE(next(*s).contains("channel"));
}

TEST_F(RealtimeTest, SocketRpcCallsTheModule) {
    auto s = open(a);
    Json payload{{"room_name", "Socket_Room"}, {"owner_id", a.userId}};
    // The payload is dumped to text first and then dumped again as a string inside the envelope.
    // The reply is nested the same way, so its payload is parsed separately.
    s->send(Json{{"cid", "2"}, {"rpc", {{"id", "RETRIEVE_HUB_INBOX"}, {"payload", payload.dump()}}}}.dump());
    Json reply = next(*s);
    EXPECT_EQ(reply["cid"], "2");
    // The id comes back spelled as the caller sent it, in capitals.
    EXPECT_EQ(reply["rpc"]["id"], "RETRIEVE_HUB_INBOX");
    EXPECT_EQ(parse(reply["rpc"]["payload"])["success"], true);
    s->send(R"({"cid":"3","rpc":{"id":"context"}})");
    Json ctx = parse(next(*s)["rpc"]["payload"]);
    EXPECT_EQ(ctx["user_id"], a.userId);
    EXPECT_TRUE(ctx["session_id"].is_string());
}

TEST_F(RealtimeTest, StatusChangesReachFollowersAndTheOwnUsersSockets) {
    auto sa = open(a);
    auto sb = open(b);
    sb->send(R"({"cid":"1","status_follow":{"user_ids":[")" + a.userId + R"("]}})");
    // A has no status yet, so the answer is an empty status object without a presences list.
    EXPECT_EQ(next(*sb), Json::parse(R"({"cid":"1","status":{}})"));
    sa->send(R"({"cid":"2","status_update":{"status":"warming up"}})");
    EXPECT_EQ(next(*sa), Json::parse(R"({"cid":"2"})"));
    const Json set = next(*sb)["status_presence_event"];
    EXPECT_EQ(set, next(*sa)["status_presence_event"]);  // a socket follows its own user
    ASSERT_EQ(set["joins"].size(), 1u);
    EXPECT_EQ(set["joins"][0]["user_id"], a.userId);
    EXPECT_EQ(set["joins"][0]["username"], a.username);
    EXPECT_EQ(set["joins"][0]["status"], "warming up");
    // There was no earlier status to replace, so the event has only joins.
    EXPECT_FALSE(set.contains("leaves"));
    sa->send(R"({"cid":"3","status_update":{"status":"playing"}})");
    // A's reply and A's own copy of the event.
    next(*sa);
    next(*sa);
    const Json changed = next(*sb)["status_presence_event"];
    // Replacing a status is one event: the new one in joins, the old one in leaves.
    EXPECT_EQ(changed["joins"][0]["status"], "playing");
    EXPECT_EQ(changed["leaves"][0]["status"], "warming up");
    // A follow by name lists the statuses there are now.
    sb->send(R"({"cid":"4","status_follow":{"usernames":[")" + a.username + R"("]}})");
    const Json listed = next(*sb)["status"]["presences"];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["status"], "playing");
    // Closing the socket drops its status.
    sa->close();
    const Json gone = next(*sb)["status_presence_event"];
    EXPECT_FALSE(gone.contains("joins"));
    EXPECT_EQ(gone["leaves"][0]["status"], "playing");
}

TEST_F(RealtimeTest, ASocketOpenedWithStatusShowsItsUserOnlineUntilItCloses) {
    auto sb = open(b);
    sb->send(R"({"cid":"1","status_follow":{"user_ids":[")" + a.userId + R"("]}})");
    next(*sb);
    for (const char* flag : {"yes", "true", "T", "1"}) {
        auto sa = std::make_unique<bfc::SocketClient>();
        // Connects directly, because open always asks for status=false.
        ASSERT_EQ(
            sa->connect("127.0.0.1", hub->port(), "/ws?status=" + std::string(flag) + "&token=" + a.token),
            101);
        const bool shown = std::string(flag) != "yes";  // not a boolean: no status
        sa->send(R"({"cid":"2","status_update":{"status":"here"}})");
        // A true flag gives the follower an extra event at connect, with an empty status. The
        // update then replaces that empty status, so it has leaves. With "yes" the update is the
        // first event and has none.
        if (shown) {
            const Json online = next(*sb)["status_presence_event"];
            EXPECT_EQ(online["joins"][0]["status"], "") << flag;
            EXPECT_FALSE(online.contains("leaves")) << flag;
        }
        const Json updated = next(*sb)["status_presence_event"];
        EXPECT_EQ(updated["joins"][0]["status"], "here") << flag;
        EXPECT_EQ(updated.contains("leaves"), shown) << flag;
        sa->close();
        // This read also empties sb for the next round, since sb stays open through all four
        // flags.
        EXPECT_EQ(next(*sb)["status_presence_event"]["leaves"][0]["status"], "here") << flag;
    }
}

TEST_F(RealtimeTest, AMessageOfARoomJoinedWithPersistenceIsKeptForItsSender) {
    auto sa = open(a);
    auto sb = open(b);
    // A finishes joining before B starts, so each socket gets exactly two messages in the loop and
    // only A has one left over, B's join.
    for (auto* s : {sa.get(), sb.get()}) {
        s->send(R"({"cid":"1","channel_join":{"target":"Kept_Room","type":1,"persistence":true}})");
        next(*s);
        next(*s);  // its own join
    }
    next(*sa);  // B's join
    sa->send(R"({"cid":"2","channel_message_send":{"channel_id":"2...Kept_Room","content":"{\"n\":1}"}})");
    EXPECT_EQ(next(*sa)["channel_message"]["persistent"], true);
    const Json ack = next(*sa)["channel_message_ack"];
    EXPECT_EQ(ack["persistent"], true);
    EXPECT_EQ(next(*sb)["channel_message"]["persistent"], true);
    const std::string id = ack["message_id"];
    // A fragment without braces, shared by the update and remove frames, which add the rest.
    const std::string target = R"("channel_id":"2...Kept_Room","message_id":")" + id + R"(")";
    // Someone else's update finds nothing; the sender's reaches everyone with code 1.
    sb->send(R"({"cid":"3","channel_message_update":{)" + target + R"(,"content":"{}"}})");
    EXPECT_EQ(next(*sb)["error"],
              Json::parse(R"({"code":3,"message":"Could not find message to update in channel history"})"));
    sa->send(R"({"cid":"4","channel_message_update":{)" + target + R"(,"content":"{\"n\":2}"}})");
    // A's own copy of the update. If B's refused update had been sent to the room, this read would
    // take that one and the ack check below would fail.
    next(*sa);
    EXPECT_EQ(next(*sa)["channel_message_ack"]["code"], 1);
    const Json updated = next(*sb)["channel_message"];
    EXPECT_EQ(updated["code"], 1);
    EXPECT_EQ(updated["content"], R"({"n":2})");
    // An update keeps the time the message was first created.
    EXPECT_EQ(updated["create_time"], ack["create_time"]);
    sa->send(R"({"cid":"5","channel_message_remove":{)" + target + "}}");
    next(*sa);
    EXPECT_EQ(next(*sa)["channel_message_ack"]["code"], 2);
    EXPECT_EQ(next(*sb)["channel_message"]["code"], 2);
    sa->send(R"({"cid":"6","channel_message_remove":{)" + target + "}}");
    // The message is already gone, so the error is the first thing A reads, with no channel
    // message before it.
    EXPECT_EQ(next(*sa)["error"]["message"], "Could not find message to remove in channel history");
}

TEST_F(RealtimeTest, MessagesTheHubDoesNotOfferAreAnsweredAndTheSocketGoesOn) {
    auto s = open(a);
    for (const char* kind :
         {"matchmaker_add", "match_create", "match_join", "party_create", "party_data_send"}) {
        // Builds, for example, {"cid":"x","match_join":{}}.
        s->send(R"({"cid":"x",")" + std::string(kind) + R"(":{}})");
        EXPECT_EQ(
            next(*s),
            Json::parse(R"({"cid":"x","error":{"code":1,"message":"Requested resource was not found."}})"))
            << kind;
    }
    // The ping's answer proves that the refusals didn't end the connection.
    s->send(R"({"cid":"p","ping":{}})");
    EXPECT_EQ(next(*s)["cid"], "p");
}

TEST_F(RealtimeTest, OversizedMalformedAndUnknownEnvelopesClose) {
    {
        auto s = open(a);
        s->send(R"({"cid":"1","ping":{},"pad":")" + std::string(5000, 'x') + "\"}");
        EXPECT_FALSE(s->receive());
        EXPECT_TRUE(s->closed());
        // 1009 is the WebSocket code for a message too big. It shows that the size ended the
        // connection and not the unknown field pad, which this frame also has.
        EXPECT_EQ(s->closeCode(), 1009);
    }
    for (std::string frame :
         {std::string("{not json"), std::string(R"({"cid":"1","mystery":{}})"), std::string(R"([1,2])")}) {
        // Each frame ends its connection, so each needs a new socket.
        auto s = open(a);
        s->send(frame);
        EXPECT_FALSE(s->receive()) << frame;
        EXPECT_TRUE(s->closed()) << frame;
    }
    // A message of exactly the limit is still read.
    auto s = open(a);
    std::string frame = R"({"cid":"1","ping":{},"x":")";
    // The 2 leaves room for the closing quote and brace: 26 characters of prefix, 4068 of filler
    // and 2 at the end make 4096.
    frame += std::string(4096 - frame.size() - 2, 'x') + "\"}";
    ASSERT_EQ(frame.size(), 4096u);
    s->send(frame);
    auto reply = s->receive();
    // The real server refuses unknown fields; what matters here is that the size is accepted.
    EXPECT_TRUE(reply || s->closeCode() != 1009);
}

}  // namespace
