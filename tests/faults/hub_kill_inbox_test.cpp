// The hub program killed (SIGKILL) right after it acknowledged a run of inbox sends, made from
// several connections at once: started again on the same data folder, it lists every one of
// them, and the room's ids and the senders' counts go on from there.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "fault_harness.h"
#include "hub/client/client.h"
#include "platform/io/json.h"

using namespace faults;
namespace bfc = brightfield::hub::client;

namespace {

constexpr int kSenders = 4;
constexpr int kSendsEach = 30;
const std::string kRoom = "KillRoom";

bfc::Session signIn(uint16_t port, const std::string& device) {
    bfc::HttpClient http("127.0.0.1", port);
    auto reply =
        http.request("POST", "/v2/account/authenticate/device", platform::Json{{"id", device}}.dump(),
                     {{"Authorization", bfc::basicAuth("faultkey123")}});
    auto session = bfc::sessionFromReply(reply);
    return session ? *session : bfc::Session{};
}

bfc::Reply rpc(bfc::HttpClient& http, const bfc::Session& s, const std::string& id,
               const platform::Json& body) {
    return http.request("POST", "/v2/rpc/" + id + "?unwrap", body.dump(),
                        {{"Authorization", "Bearer " + s.token}});
}

// The id of the acknowledged message, or empty when the send was not acknowledged.
std::string send(bfc::HttpClient& http, const bfc::Session& s, int n) {
    auto reply = rpc(http, s, "send_hub_inbox",
                     {{"room_name", kRoom},
                      {"recipient_id", "Any"},
                      {"sender_id", s.userId},
                      {"command", "Turn"},
                      {"content", {{"n", n}}}});
    auto j = platform::parseJson(reply.body);
    if (reply.status != 200 || !j || !j->is_object() || j->value("success", false) != true) return {};
    return j->value("message_id", std::string());
}

std::set<std::string> listed(uint16_t port, const bfc::Session& s) {
    bfc::HttpClient http("127.0.0.1", port);
    auto reply = rpc(http, s, "retrieve_hub_inbox", {{"room_name", kRoom}, {"owner_id", s.userId}});
    std::set<std::string> ids;
    auto j = platform::parseJson(reply.body);
    if (!j || !j->is_object() || !(*j)["content"].is_object()) return ids;
    for (const auto& [id, message] : (*j)["content"].items()) ids.insert(id);
    return ids;
}

}  // namespace

TEST(HubKill, AcknowledgedSendsSurviveAKillRightAfterThem) {
    TempDir dir("hub_kill_inbox");
    const uint16_t port = freePort();
    HubProcess hub(dir.path() / "hub");
    if (!hub.start(port)) GTEST_SKIP() << "the hub program does not start here";
    std::vector<bfc::Session> senders;
    for (int i = 0; i < kSenders; ++i) senders.push_back(signIn(port, "kill-sender-" + std::to_string(i)));
    const bfc::Session reader = signIn(port, "kill-reader");
    for (const auto& s : senders) ASSERT_FALSE(s.token.empty()) << hub.output();
    ASSERT_FALSE(reader.token.empty());

    std::vector<std::vector<std::string>> acked(kSenders);
    std::vector<std::thread> threads;
    for (int i = 0; i < kSenders; ++i)
        threads.emplace_back([&, i] {
            bfc::HttpClient http("127.0.0.1", port);
            for (int n = 0; n < kSendsEach; ++n) acked[i].push_back(send(http, senders[i], n));
        });
    for (auto& t : threads) t.join();
    hub.kill();

    std::set<std::string> expected;
    for (const auto& ids : acked)
        for (const auto& id : ids) {
            ASSERT_FALSE(id.empty()) << "a send was not acknowledged";
            expected.insert(id);
        }
    ASSERT_EQ(expected.size(), size_t(kSenders * kSendsEach));

    ASSERT_TRUE(hub.start(port)) << hub.output();
    // The same devices sign in again, to the same accounts, as the game does once the hub is back.
    const bfc::Session readerAgain = signIn(port, "kill-reader");
    const bfc::Session senderAgain = signIn(port, "kill-sender-0");
    ASSERT_EQ(readerAgain.userId, reader.userId);
    ASSERT_EQ(senderAgain.userId, senders[0].userId);
    const std::set<std::string> after = listed(port, readerAgain);
    EXPECT_EQ(after, expected);
    // The room's ids go on after the last acknowledged one, and each sender's count holds.
    bfc::HttpClient http("127.0.0.1", port);
    const std::string next = send(http, senderAgain, kSendsEach);
    ASSERT_FALSE(next.empty()) << hub.output();
    EXPECT_EQ(expected.count(next), 0u);
    EXPECT_GT(next, *expected.rbegin());
}
