// The client layer against a real brightfield-hub started in the test process on a free
// loopback port: authentication, the partner-inbox RPCs, token renewal, and the realtime
// socket between two clients.
#include "hub/hub.h"
#include "platform/io/http.h"
#include "platform/io/json.h"
#include "platform/nakama/client.h"
#include "platform/nakama/socket.h"

#include "../pump.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace platform::nakama;
using fake::pumpUntil;

namespace {

// The step that tests hand to pumpUntil while they wait for an HTTP callback; sockets are driven
// by their own poll() instead.
void httpPoll() { platform::Http::poll(); }

// Gives each test its own hub with an empty data directory, plus helpers that turn the client's
// callbacks into plain calls. Tests change options, port and clockOffset directly; config() and
// startHub() use the current values.
class HubTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "bf-nakama-hub-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer, and pattern holds the real directory name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        options.listenAddress = "127.0.0.1";
        // Port 0 asks for a free port; the one actually used comes back from hub.start().
        options.port = 0;
        // Lies inside the temporary directory, so TearDown() removes it, while a stop and restart
        // within one test finds the same data again.
        options.dataDir = (dir / "data").string();
        options.modulesDir = BF_HUB_MODULES;
        options.threads = 2;
        options.logSink = [](std::string_view) {};
        startHub();
    }

    void TearDown() override {
        // The hub has to stop before the directory it works in is deleted. The error_code overload
        // keeps a failed removal from throwing.
        hub.stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Also used to restart the hub within a test: stop it, change options, then call this. The
    // port may differ afterwards, so call config() again unless options.port was fixed.
    void startHub() { port = hub.start(options); }

    ClientConfig config() {
        ClientConfig c;
        c.host = "127.0.0.1";
        c.port = port;
        c.serverKey = options.serverKey;
        c.timeoutSeconds = 10;
        // Reads clockOffset at every call, so a test can shift the time of a client that already
        // exists. The hub does not see this offset.
        c.clock = [this] { return unixNow() + clockOffset; };
        return c;
    }

    // Starts the login and pumps until one of the two callbacks has run. An error is reported as a
    // test failure and gives nullopt, so callers check the result before using it.
    std::optional<Session> login(Client& client, const std::string& deviceId) {
        std::optional<Session> session;
        bool failed = false;
        client.authenticateDevice(
            deviceId, true, std::nullopt, {}, [&](const Session& s) { session = s; },
            [&](const Error& e) {
                ADD_FAILURE() << describe(e);
                failed = true;
            });
        // Waiting for failed as well ends the pumping as soon as an error arrives.
        pumpUntil({httpPoll}, [&] { return session || failed; });
        return session;
    }

    // The reply payload parsed as a JSON object, or nullopt (the failure is reported).
    std::optional<platform::Json> call(Client& client, const std::string& id, const platform::Json& payload) {
        std::optional<platform::Json> reply;
        bool failed = false;
        client.rpc(
            id, platform::dumpJson(payload),
            [&](const std::string& text) {
                reply = platform::parseJsonObject(text);
                // A reply that is no JSON object also ends the wait; the caller's ASSERT_TRUE then
                // stops the test on the nullopt.
                if (!reply) failed = true;
            },
            [&](const Error& e) {
                ADD_FAILURE() << id << ": " << describe(e);
                failed = true;
            });
        pumpUntil({httpPoll}, [&] { return reply || failed; });
        return reply;
    }

    std::filesystem::path dir;
    brightfield::hub::Options options;
    brightfield::hub::Hub hub;
    uint16_t port = 0;
    // Added to the real time in the client's clock: a negative value makes tokens look fresher to
    // the client than they are, a positive one makes them look older.
    int64_t clockOffset = 0;
};

// Logs in twice with one device id: the first login creates the account, and the second has to
// find the same user without the created mark.
TEST_F(HubTest, DeviceLoginGivesASessionFromTheHubsToken) {
    Client client(config());
    auto first = login(client, "integration-device-1");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->created());
    EXPECT_EQ(first->userId().size(), 36u) << "a UUID";
    EXPECT_EQ(first->username().size(), 10u) << "ten random letters for a new account";
    EXPECT_GT(first->expireTime(), unixNow());
    // Renewal depends on this order: the refresh token must still be good when the session token
    // has run out.
    EXPECT_GT(first->refreshExpireTime(), first->expireTime());
    auto again = login(client, "integration-device-1");
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->created());
    EXPECT_EQ(again->userId(), first->userId());

    bool healthy = false;
    client.healthcheck([&] { healthy = true; }, [](const Error& e) { ADD_FAILURE() << describe(e); });
    EXPECT_TRUE(pumpUntil({httpPoll}, [&] { return healthy; }));
}

TEST_F(HubTest, WrongServerKeyIsRefused) {
    // Changes a copy, so the hub keeps the right key and only this client sends a wrong one.
    auto cfg = config();
    cfg.serverKey = "notthekey1";
    Client client(cfg);
    std::optional<Error> error;
    client.authenticateDevice(
        "integration-device-1", true, std::nullopt, {}, [](const Session&) { ADD_FAILURE(); },
        [&](const Error& e) { error = e; });
    ASSERT_TRUE(pumpUntil({httpPoll}, [&] { return error.has_value(); }));
    // The error carries two numbers: the HTTP status, and the code from the JSON body.
    EXPECT_EQ(error->httpStatus, 401);
    EXPECT_EQ(error->code, 16);
    EXPECT_EQ(error->message, "Server key invalid");
}

// Follows one message through its life: Anna sends it, Ben loads it, deletes it and finds the
// inbox empty.
TEST_F(HubTest, InboxRoundTripThroughTheServerModule) {
    Client anna(config()), ben(config());
    auto a = login(anna, "integration-device-anna");
    auto b = login(ben, "integration-device-ben");
    ASSERT_TRUE(a && b);

    platform::Json send = platform::Json::object();
    send["room_name"] = "Story1";
    // The message is addressed by user id, and Ben's later query uses the same id as owner_id.
    send["recipient_id"] = b->userId();
    send["sender_id"] = a->userId();
    send["command"] = "Next";
    send["content"] = {{"Next", "row-7"}};
    auto sent = call(anna, "send_hub_inbox", send);
    ASSERT_TRUE(sent);
    EXPECT_EQ(platform::getBool(*sent, "success"), true);
    // The id from the send reply is the key under which the message appears in the loaded content,
    // and also what the delete call names.
    std::string id = platform::getString(*sent, "message_id");
    EXPECT_FALSE(id.empty());

    platform::Json load = {{"room_name", "Story1"}, {"owner_id", b->userId()}};
    auto loaded = call(ben, "retrieve_hub_inbox", load);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(platform::getBool(*loaded, "success"));
    // Has to be an ASSERT, because the next lines index the content with this id.
    ASSERT_TRUE((*loaded)["content"].contains(id));
    const auto& message = (*loaded)["content"][id];
    EXPECT_EQ(platform::getString(message, "command"), "Next");
    EXPECT_EQ(platform::getString(message, "sender_id"), a->userId());
    EXPECT_EQ(message["content"], platform::Json({{"Next", "row-7"}}));

    platform::Json del = {{"room_name", "Story1"}, {"message_ids", {id}}};
    ASSERT_TRUE(call(ben, "delete_hub_inbox", del));
    // Repeats the earlier query unchanged, so an empty answer now is the result of the delete.
    auto after = call(ben, "retrieve_hub_inbox", load);
    ASSERT_TRUE(after);
    EXPECT_TRUE((*after)["content"].empty());
}

// Logs in first so that the call is refused for its unknown name and not for a missing session.
TEST_F(HubTest, UnknownRpcReportsTheServersError) {
    Client client(config());
    ASSERT_TRUE(login(client, "integration-device-1"));
    std::optional<Error> error;
    client.rpc(
        "no_such_function", "{}", [](const std::string&) { ADD_FAILURE(); },
        [&](const Error& e) { error = e; });
    ASSERT_TRUE(pumpUntil({httpPoll}, [&] { return error.has_value(); }));
    EXPECT_EQ(error->httpStatus, 404);
    EXPECT_EQ(error->code, 5);
    EXPECT_EQ(error->message, "RPC function not found");
}

// Covers renewal after a refusal by the server: the client has to see the 401, get a new token and
// repeat the call without the caller noticing.
TEST_F(HubTest, AnExpiredTokenAnswered401IsRefreshed) {
    // SetUp() has already started a hub with the default lifetime, so it must be restarted for the
    // new one to apply.
    hub.stop();
    options.tokenLifetime = 2;
    startHub();
    // Built after the restart, because port 0 is still set and the hub may have got another port.
    auto cfg = config();
    cfg.refreshMargin = 0;
    // A token issued at 1000 expires at 1002, but the client's clock then reads 902 and leaves it
    // another 100 seconds.
    clockOffset = -100;  // the client believes its token is good: the server will say 401
    Client client(cfg);
    auto s = login(client, "integration-device-1");
    ASSERT_TRUE(s);
    std::string firstToken = s->token();
    // Waits by the real clock, not the shifted one, until the token has run out for the hub.
    ASSERT_TRUE(pumpUntil({httpPoll}, [&] { return unixNow() >= s->expireTime(); }));

    platform::Json load = {{"room_name", "Story1"}, {"owner_id", s->userId()}};
    auto reply = call(client, "retrieve_hub_inbox", load);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(platform::getBool(*reply, "success"));
    // A changed token under the same user id shows that the session was renewed and that the call
    // did not pass with the old one.
    EXPECT_NE(client.session()->token(), firstToken);
    EXPECT_EQ(client.session()->userId(), s->userId());
}

// The client object lives through the restart and has to recover by itself when its next call is
// refused.
TEST_F(HubTest, AfterAHubRestartTheDeviceLogsInAgain) {
    Client client(config());
    auto s = login(client, "integration-device-1");
    ASSERT_TRUE(s);
    hub.stop();
    // Without the fixed port, the hub could come back on another one and the client's
    // configuration would point nowhere.
    options.port = port;  // same address, new signing keys: every token is void
    startHub();
    platform::Json load = {{"room_name", "Story1"}, {"owner_id", s->userId()}};
    auto reply = call(client, "retrieve_hub_inbox", load);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(platform::getBool(*reply, "success"));
    // Holds because the restarted hub uses the same data directory.
    EXPECT_EQ(client.session()->userId(), s->userId()) << "the same account";
    EXPECT_NE(client.session()->refreshToken(), s->refreshToken());
}

// Runs one conversation in order, with each step waiting for its replies and events. The later
// checks index annaEvents by position: 0 is Anna's own join, 1 is Ben's join, 2 is Ben's leaving.
TEST_F(HubTest, TwoSocketsJoinTalkAndLeave) {
    Client annaClient(config()), benClient(config());
    auto a = login(annaClient, "integration-device-anna");
    auto b = login(benClient, "integration-device-ben");
    ASSERT_TRUE(a && b);

    Socket anna, ben;
    std::vector<ChannelPresenceEvent> annaEvents;
    std::vector<ChannelMessage> benMessages;
    anna.onChannelPresence([&](const ChannelPresenceEvent& e) { annaEvents.push_back(e); });
    ben.onChannelMessage([&](const ChannelMessage& m) { benMessages.push_back(m); });
    // Both sockets are pumped in every wait, since a step by one client produces events for the
    // other. The explicit std::function gives the two lambdas one common type, which the list
    // needs.
    auto polls = {std::function<void()>([&] { anna.poll(); }), std::function<void()>([&] { ben.poll(); })};

    int open = 0;
    auto fail = [](const Error& e) { ADD_FAILURE() << describe(e); };
    anna.connect(
        "http", "127.0.0.1", port, a->token(), [&] { ++open; }, fail);
    ben.connect(
        "http", "127.0.0.1", port, b->token(), [&] { ++open; }, fail);
    ASSERT_TRUE(pumpUntil(polls, [&] { return open == 2; }));

    std::optional<Channel> annaChannel, benChannel;
    anna.joinChat(
        "Story1", ChannelType::Room, false, false, [&](const Channel& c) { annaChannel = c; }, fail);
    // Also waits for Anna's own join event, so that it can't arrive later and be taken for Ben's.
    ASSERT_TRUE(pumpUntil(polls, [&] { return annaChannel && annaEvents.size() == 1; }));
    EXPECT_EQ(annaChannel->roomName, "Story1");
    EXPECT_EQ(annaChannel->self.userId, a->userId());
    EXPECT_TRUE(annaChannel->presences.empty());

    ben.joinChat(
        "Story1", ChannelType::Room, false, false, [&](const Channel& c) { benChannel = c; }, fail);
    ASSERT_TRUE(pumpUntil(polls, [&] { return benChannel && annaEvents.size() == 2; }));
    // Ben's reply lists those who were there before him and does not include himself, so only Anna
    // appears.
    ASSERT_EQ(benChannel->presences.size(), 1u);
    EXPECT_EQ(benChannel->presences[0].userId, a->userId());
    ASSERT_EQ(annaEvents[1].joins.size(), 1u);
    EXPECT_EQ(annaEvents[1].joins[0].userId, b->userId());
    EXPECT_EQ(annaEvents[1].joins[0].username, b->username());

    std::optional<ChannelMessageAck> ack;
    anna.writeChatMessage(
        annaChannel->id, R"({"Ready":true})", [&](const ChannelMessageAck& x) { ack = x; }, fail);
    // The ack goes to Anna and the message to Ben over separate sockets, so either may arrive
    // first and the wait needs both.
    ASSERT_TRUE(pumpUntil(polls, [&] { return ack && benMessages.size() == 1; }));
    EXPECT_EQ(benMessages[0].senderId, a->userId());
    // Compares parsed objects, so a difference in spacing would not matter.
    EXPECT_EQ(platform::parseJsonObject(benMessages[0].content),
              platform::parseJsonObject(R"({"Ready":true})"));
    // Sender and receiver must be told the same id for one message.
    EXPECT_EQ(ack->messageId, benMessages[0].messageId);

    std::optional<Error> notAnObject;
    // "[1]" is valid JSON but no object. The refusal concerns this request alone: Anna's socket is
    // still used for the leave event below.
    anna.writeChatMessage(
        annaChannel->id, "[1]", [](const ChannelMessageAck&) { ADD_FAILURE(); },
        [&](const Error& e) { notAnObject = e; });
    ASSERT_TRUE(pumpUntil(polls, [&] { return notAnObject.has_value(); }));
    EXPECT_EQ(notAnObject->code, 3);
    EXPECT_EQ(notAnObject->message, "Message content must be a valid JSON object");

    bool pinged = false;
    std::optional<std::string> rpcReply;
    // The ping and the RPC are under way together on one socket, so each reply has to reach its
    // own callback.
    ben.ping([&] { pinged = true; }, fail);
    platform::Json load = {{"room_name", "Story1"}, {"owner_id", b->userId()}};
    ben.rpc(
        "retrieve_hub_inbox", platform::dumpJson(load), [&](const std::string& p) { rpcReply = p; }, fail);
    ASSERT_TRUE(pumpUntil(polls, [&] { return pinged && rpcReply; }));
    auto parsed = platform::parseJsonObject(*rpcReply);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(platform::getBool(*parsed, "success"));

    bool left = false;
    ben.leaveChat(
        benChannel->id, [&] { left = true; }, fail);
    // Needs both Ben's confirmation and the third event at Anna's side, which tells her that he
    // has gone.
    ASSERT_TRUE(pumpUntil(polls, [&] { return left && annaEvents.size() == 3; }));
    ASSERT_EQ(annaEvents[2].leaves.size(), 1u);
    EXPECT_EQ(annaEvents[2].leaves[0].userId, b->userId());
}

// The hub refuses during the handshake, so the error arrives through connect() with an HTTP status
// and the open callback never runs.
TEST_F(HubTest, SocketWithABadTokenIsRefused) {
    Socket socket;
    std::optional<Error> error;
    socket.connect(
        "http", "127.0.0.1", port, "not-a-token", [] { ADD_FAILURE(); }, [&](const Error& e) { error = e; });
    ASSERT_TRUE(pumpUntil({[&] { socket.poll(); }}, [&] { return error.has_value(); }));
    EXPECT_EQ(error->httpStatus, 401);
}

// Covers the step before connecting: freshSession() has to renew a spent token, and the hub must
// then accept the result for a socket.
TEST_F(HubTest, FreshSessionOpensTheSocketAfterTheTokenWasSpent) {
    Client client(config());
    ASSERT_TRUE(login(client, "integration-device-1"));
    // Set after the login, so the token was issued at normal time and the client now believes that
    // 3570 seconds have passed. The hub's clock has not moved.
    clockOffset = 3600 - 30;  // the token is spent, the refresh token is still good
    std::optional<Session> fresh;
    client.freshSession([&](const Session& s) { fresh = s; },
                        [](const Error& e) { ADD_FAILURE() << describe(e); });
    ASSERT_TRUE(pumpUntil({httpPoll}, [&] { return fresh.has_value(); }));
    Socket socket;
    bool open = false;
    // Uses the token of the renewed session and not the one from the login.
    socket.connect(
        "http", "127.0.0.1", port, fresh->token(), [&] { open = true; },
        [](const Error& e) { ADD_FAILURE() << describe(e); });
    EXPECT_TRUE(pumpUntil({[&] { socket.poll(); }}, [&] { return open; }));
}

}  // namespace
