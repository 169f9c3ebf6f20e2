// NakamaService against a hub in the test process: authentication and the device id
// preference, the three inbox calls and their payloads, failures and time-outs, token
// renewal, and secrets kept out of the log.
#include <algorithm>

#include "online_fixture.h"
#include "platform/base/log.h"
#include "platform/core/scene.h"
#include "platform/io/device.h"
#include "platform/io/preferences.h"
#include "scripted_server.h"
#include "services/online/nakama_service.h"

using namespace Brightfield;
using platform::Json;

namespace {

// The service with its session in reach of the tests.
class ProbeService : public NakamaService {
public:
    // Without a session this returns an empty string, so a test can call it at any time.
    std::string Token() const { return session ? session->token() : std::string(); }
    std::string RefreshToken() const { return session ? session->refreshToken() : std::string(); }
};

// The tests make the probe before they connect and read the tokens from it afterwards, so the
// static calls of NakamaService have to act on this component.
ProbeService& makeProbe() {
    auto& object = platform::createObject("NakamaService");
    return object.addComponent<ProbeService>();
}

// Collects what one inbox call reports. Counters and not flags, so that a callback that runs
// twice, or both callbacks running for one call, shows up in the checks.
struct InboxResult {
    int replies = 0;
    int failures = 0;
    Json reply;
    // Either outcome ends a wait. Which one it was is for the test to check afterwards.
    bool done() const { return replies + failures > 0; }
};

// The callback keeps a reference to the result, so the result must live until the call has ended.
// The tests see to this by waiting for done() in the scope that holds it.
NakamaService::InboxCallback onReply(InboxResult& r) {
    return [&r](const Json& reply) {
        ++r.replies;
        r.reply = reply;
    };
}

NakamaService::FailureCallback onFail(InboxResult& r) {
    return [&r] { ++r.failures; };
}

}  // namespace

class ServiceTest : public OnlineTest {
protected:
    // RegisterDevice starts the authentication and returns; the session comes while frames run.
    // Server settings have to be in place before this is called.
    void connect() {
        NakamaService::RegisterDevice();
        ASSERT_TRUE(runUntil([] { return NakamaService::IsConnected(); }));
    }
};

TEST_F(ServiceTest, FirstRunStoresTheDeviceIdentifierAndLaterRunsReuseIt) {
    TestHub hub;
    useServer(hub.port());
    platform::Device::setUniqueIdentifier("first-device-identifier");
    // Before the first authentication there is no user, and the id is empty.
    EXPECT_EQ(NakamaService::ID(), "");
    connect();
    EXPECT_EQ(platform::Preferences::getString(NakamaService::DeviceIdPreference), "first-device-identifier");
    std::string first = NakamaService::ID();
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(platform::Log::contains("New user: True, "));
    EXPECT_TRUE(platform::Log::contains("Register Request Succeed"));

    // The platform's identifier changes; the stored one is used.
    platform::Device::setUniqueIdentifier("second-device-identifier");
    // The first registration logged the same success line. Without clearing it the wait below
    // would end at once, before the second answer.
    platform::Log::clear();
    NakamaService::RegisterDevice();
    ASSERT_TRUE(runUntil([] { return platform::Log::contains("Register Request Succeed"); }));
    // The hub knows a user by the device identifier, so the same id shows that the stored
    // identifier was sent and not the new one.
    EXPECT_EQ(NakamaService::ID(), first);
    EXPECT_TRUE(platform::Log::contains("New user: False, "));
}

TEST_F(ServiceTest, AnEmptyStoredDeviceIdCountsAsMissing) {
    TestHub hub;
    useServer(hub.port());
    platform::Preferences::setString(NakamaService::DeviceIdPreference, "");
    platform::Device::setUniqueIdentifier("device-identifier-3");
    connect();
    // The platform's identifier has taken the place of the stored value.
    EXPECT_EQ(platform::Preferences::getString(NakamaService::DeviceIdPreference), "device-identifier-3");
}

TEST_F(ServiceTest, OnConnectedIsRaisedAtEveryAuthenticationForListenersAddedBefore) {
    TestHub hub;
    useServer(hub.port());
    std::vector<std::string> early, late;
    NakamaService::OnConnected().add([&](const std::string& id) { early.push_back(id); });
    connect();
    // Added after the first authentication, so it gets nothing for that one: the event is not
    // replayed. After the second, early holds two ids and late holds one.
    NakamaService::OnConnected().add([&](const std::string& id) { late.push_back(id); });
    EXPECT_EQ(early.size(), 1u);
    EXPECT_TRUE(late.empty());
    NakamaService::RegisterDevice();
    ASSERT_TRUE(runUntil([&] { return early.size() == 2; }));
    EXPECT_EQ(late.size(), 1u);
    // Authenticating again with the same device gives the same user.
    EXPECT_EQ(early[0], early[1]);
    EXPECT_TRUE(NakamaService::IsConnected());
}

TEST_F(ServiceTest, LoginEmailLogsInWithTheDeviceId) {
    TestHub hub;
    useServer(hub.port());
    connect();
    std::string device = NakamaService::ID();
    // The hub has no account for these arguments. The login succeeds all the same and the id stays
    // that of the device account, so the arguments play no part in the outcome.
    NakamaService::LoginEmail("anyone", "whatever");
    ASSERT_TRUE(runUntil([] { return platform::Log::contains("Login Request Succeed"); }));
    EXPECT_EQ(NakamaService::ID(), device);
}

TEST_F(ServiceTest, RegisterEmailMakesAnEmailAccount) {
    TestHub hub;
    useServer(hub.port());
    std::string id;
    // The id is taken from the event, which lets the last check compare it with what ID() reports.
    NakamaService::OnConnected().add([&](const std::string& user) { id = user; });
    NakamaService::RegisterEmail("runner", "runner@example.org", "long enough");
    ASSERT_TRUE(runUntil([&] { return !id.empty(); }));
    EXPECT_TRUE(platform::Log::contains("Register Request Succeed"));
    EXPECT_TRUE(NakamaService::IsConnected());
    EXPECT_EQ(NakamaService::ID(), id);
}

TEST_F(ServiceTest, AFailedAuthenticationCallsNoResponse) {
    TestHub hub;
    // The hub runs with the key from its own options, so a request carrying this one is refused.
    useServer(hub.port(), "wrong-server-key");
    int raised = 0;
    NakamaService::OnConnected().add([&](const std::string&) { ++raised; });
    NakamaService::RegisterDevice();
    ASSERT_TRUE(runUntil([] { return platform::Log::contains("Device authentication failed"); }));
    EXPECT_FALSE(NakamaService::IsConnected());
    EXPECT_EQ(NakamaService::ID(), "");
    EXPECT_EQ(raised, 0);
    // The response step logs a line with this beginning on success; its absence shows that the
    // step was not reached at all.
    EXPECT_FALSE(platform::Log::contains("Register Request"));
}

TEST_F(ServiceTest, InboxRoundTripOnTheHub) {
    TestHub hub;
    useServer(hub.port());
    connect();
    InboxResult sent;
    // One result serves both callbacks, so done() turns true whichever way the call ends.
    NakamaService::SendInbox("StoryA", "Any", "Info", Json{{"FaceIndex", 0}}, onReply(sent), onFail(sent));
    ASSERT_TRUE(runUntil([&] { return sent.done(); }));
    ASSERT_EQ(sent.replies, 1);
    EXPECT_TRUE(platform::getBool(sent.reply, "success"));
    // The hub assigns the id. It is the key under which the message is looked up and deleted
    // below.
    std::string id = platform::getString(sent.reply, "message_id");
    EXPECT_FALSE(id.empty());
    EXPECT_TRUE(platform::Log::contains("HUB Message Sent"));

    InboxResult loaded;
    NakamaService::LoadInbox("StoryA", onReply(loaded), onFail(loaded));
    ASSERT_TRUE(runUntil([&] { return loaded.done(); }));
    ASSERT_EQ(loaded.replies, 1);
    EXPECT_TRUE(platform::Log::contains("HUB Message Retrieved"));
    // "content" is an object with the message ids as keys, not an array.
    const Json& message = loaded.reply["content"][id];
    EXPECT_EQ(message["command"], "Info");
    EXPECT_EQ(message["sender_id"], NakamaService::ID());
    EXPECT_EQ(message["recipient_id"], "Any");

    InboxResult deleted;
    // Two entries that belong to no message of this test go along with the real id. They must not
    // turn the call into a failure.
    NakamaService::DeleteInbox("StoryA", {id, "", "12"}, onReply(deleted), onFail(deleted));
    ASSERT_TRUE(runUntil([&] { return deleted.done(); }));
    EXPECT_EQ(deleted.replies, 1);
    EXPECT_TRUE(platform::Log::contains("HUB Message Deleted"));

    InboxResult again;
    NakamaService::LoadInbox("StoryA", onReply(again), onFail(again));
    ASSERT_TRUE(runUntil([&] { return again.done(); }));
    // Loading once more proves the deletion at the hub, beyond the reply of the delete call.
    EXPECT_TRUE(again.reply["content"].empty());
}

TEST_F(ServiceTest, PayloadsGoOutWithTheirKeysInOrder) {
    // A scripted server stands in for the hub because it records the payload text of each call,
    // which the hub does not show.
    ScriptedInbox inbox;
    ScriptedServer server(inbox.script());
    useServer(server.port());
    connect();
    std::string me = NakamaService::ID();
    InboxResult a, b, c;
    // The three calls start without waiting for one another, and without a failure callback. Each
    // is then looked up by function name, so their order of arrival does not matter.
    NakamaService::SendInbox("StoryA", "partner-id", "Next", Json{{"Next", "row_1"}}, onReply(a));
    NakamaService::LoadInbox("StoryA", onReply(b));
    NakamaService::DeleteInbox("StoryA", {"17", "5"}, onReply(c));
    ASSERT_TRUE(runUntil([&] { return a.done() && b.done() && c.done(); }));
    ASSERT_EQ(server.count("send_hub_inbox"), 1);
    // Compared as raw text, since the order of the keys is what is being tested.
    EXPECT_EQ(server.calls("send_hub_inbox")[0].payloadText,
              R"({"room_name":"StoryA","recipient_id":"partner-id","sender_id":")" + me +
                  R"(","command":"Next","content":{"Next":"row_1"}})");
    EXPECT_EQ(server.calls("retrieve_hub_inbox")[0].payloadText,
              R"({"room_name":"StoryA","owner_id":")" + me + R"("})");
    // The ids stay strings and keep the order they were given in: 17 before 5, not sorted.
    EXPECT_EQ(server.calls("delete_hub_inbox")[0].payloadText,
              R"({"room_name":"StoryA","message_ids":["17","5"]})");
}

TEST_F(ServiceTest, CallsWithoutASessionFailLaterWithoutAReply) {
    TestHub hub;
    useServer(hub.port());
    InboxResult r;
    // The server is set but connect() was not called, so there is no session to send with.
    NakamaService::LoadInbox("StoryA", onReply(r), onFail(r));
    EXPECT_EQ(r.failures, 0);  // never inside the call
    ASSERT_TRUE(runUntil([&] { return r.done(); }));
    EXPECT_EQ(r.failures, 1);
    EXPECT_EQ(r.replies, 0);
}

// One way in which a server can fail to give a usable reply. The name becomes part of the test's
// name.
struct FailureCase {
    const char* name;
    std::optional<std::string> reply;  // nullopt: never answered
};

class ServiceFailureTest : public ServiceTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ServiceFailureTest, TheReplyCallbackIsNeverCalledAndTheFailureIsReported) {
    // The same reply is scripted for every call. Authentication is not affected, as connect()
    // still has to succeed here.
    ScriptedServer server([](const ScriptedCall&) { return GetParam().reply; });
    // The inbox time-out of 1 second keeps the case that is never answered short. The waits of 8
    // seconds leave ample room for it.
    useServer(server.port(), "defaultkey", 1);
    connect();
    InboxResult r;
    NakamaService::LoadInbox("StoryA", onReply(r), onFail(r));
    ASSERT_TRUE(runUntil([&] { return r.done(); }, 8));
    EXPECT_EQ(r.replies, 0);
    EXPECT_EQ(r.failures, 1);
    EXPECT_TRUE(platform::Log::contains("[Nakama] retrieve_hub_inbox failed: "));
    // The task of a failed call ends too.
    auto task = static_cast<NakamaService*>(platform::findObjectOfType<NakamaService>())
                    ->LoadInboxRequest("StoryA", {}, {});
    // This request has no callbacks, so the end of its task is the only way to learn of the
    // failure. A task left open would keep its awaiting code waiting for good.
    ASSERT_TRUE(runUntil([&] { return task.done(); }, 8));
    EXPECT_FALSE(task.succeeded());
}

// The last argument turns each case's name into the test's suffix, such as NeverAnswered.
// GoogleTest requires these to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Replies, ServiceFailureTest,
                         ::testing::Values(FailureCase{"NeverAnswered", std::nullopt},
                                           FailureCase{"AnArray", std::string("[1,2]")},
                                           FailureCase{"NotJson", std::string("success")},
                                           FailureCase{"Empty", std::string("")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, AServerErrorIsAFailure) {
    TestHub hub;
    useServer(hub.port());
    connect();
    InboxResult r;
    // A room name the server module refuses.
    NakamaService::SendInbox("", "Any", "Info", Json::object(), onReply(r), onFail(r));
    // The hub does answer here, but with an error, which must reach the failure callback and not
    // the reply callback.
    ASSERT_TRUE(runUntil([&] { return r.done(); }));
    EXPECT_EQ(r.replies, 0);
    EXPECT_EQ(r.failures, 1);
}

TEST_F(ServiceTest, ExpiredTokensAreRenewedWithoutTheCallerNoticing) {
    TestHub hub([](HubOptions& o) {
        // Short lifetimes, so that the 2.2 seconds of each round below outlast both tokens.
        o.tokenLifetime = 1;
        o.refreshLifetime = 2;
    });
    useServer(hub.port());
    auto& probe = makeProbe();
    connect();
    std::string first = probe.Token();
    for (int round = 0; round < 2; ++round) {
        runFor(2.2);  // the token (and in the second round the refresh token) has expired
        InboxResult r;
        NakamaService::LoadInbox("StoryA", onReply(r), onFail(r));
        ASSERT_TRUE(runUntil([&] { return r.done(); }));
        // The caller sees one plain reply; the renewal in between shows only in the changed token
        // checked after the loop.
        EXPECT_EQ(r.replies, 1) << "round " << round;
    }
    // Shows that a new token was really obtained, and that the replies did not come from the hub
    // still taking the old one.
    EXPECT_NE(probe.Token(), first);
}

TEST_F(ServiceTest, TheServerKeyAndTheTokensAreNeverLogged) {
    const std::string key = "k3y-kept-out-of-logs";
    TestHub hub([&](HubOptions& o) {
        o.serverKey = key;
        o.tokenLifetime = 1;
    });
    useServer(hub.port(), key);
    auto& probe = makeProbe();
    connect();
    std::vector<std::string> tokens{probe.Token(), probe.RefreshToken()};
    // Longer than the token's lifetime of 1, so the next call has to renew it. The tokens from
    // before and after are both collected, which covers the log lines of the renewal too.
    runFor(1.5);
    InboxResult r;
    NakamaService::SendInbox("StoryA", "Any", "Info", Json::object(), onReply(r), onFail(r));
    ASSERT_TRUE(runUntil([&] { return r.done(); }));
    tokens.push_back(probe.Token());
    tokens.push_back(probe.RefreshToken());
    // Joining a room brings the socket's log lines into the check as well.
    NakamaService::JoinRoom("LogRoom");
    ASSERT_TRUE(runUntil([] { return platform::Log::contains("LogRoom"); }));
    for (const auto& line : platform::Log::lines()) {
        EXPECT_EQ(line.find(key), std::string::npos) << line;
        for (const auto& token : tokens) {
            // An empty string is found in any line, so the search below would fail for the wrong
            // reason. This stops the test with a clear cause.
            ASSERT_FALSE(token.empty());
            EXPECT_EQ(line.find(token), std::string::npos) << line;
            // Not even the signature part of a token.
            EXPECT_EQ(line.find(token.substr(token.rfind('.') + 1)), std::string::npos) << line;
        }
    }
}
