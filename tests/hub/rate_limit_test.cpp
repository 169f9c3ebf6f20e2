// The request rates: the token buckets on a clock of the test's own, the rate settings, and a
// flood of each rated request against a hub: refused with 429 in the endpoint's own error form,
// while another account at the same address goes on.
#include <fstream>

#include "hub/net/rate_limit.h"
#include "hub/options.h"
#include "hub_fixture.h"

namespace {

TEST(TokenBuckets, ABurstThenTheRateForEachKeyOnItsOwn) {
    double now = 100;
    bfh::TokenBuckets buckets(bfh::Rate{2, 3}, [&] { return now; });
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(buckets.take("a")) << i;
    EXPECT_FALSE(buckets.take("a"));
    EXPECT_TRUE(buckets.take("b")) << "another key has its own bucket";
    now += 0.49;
    EXPECT_FALSE(buckets.take("a"));
    now += 0.02;
    EXPECT_TRUE(buckets.take("a")) << "two tokens a second";
    now += 60;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(buckets.take("a")) << "refilled up to the burst only: " << i;
    EXPECT_FALSE(buckets.take("a"));

    bfh::TokenBuckets off(bfh::Rate{}, [&] { return now; });
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(off.take("a"));
}

TEST(TokenBuckets, FullBucketsAreForgottenSoManySendersDoNotGrowTheMap) {
    double now = 0;
    bfh::TokenBuckets buckets(bfh::Rate{10, 5}, [&] { return now; });
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 3000; ++i)
            buckets.take("sender " + std::to_string(round) + "-" + std::to_string(i));
        now += 1;  // every bucket of the round is full again
    }
    EXPECT_LT(buckets.size(), 10000u);
    // A bucket still in use is kept through the pruning.
    for (int i = 0; i < 5; ++i) buckets.take("busy");
    for (int i = 0; i < 5000; ++i) buckets.take("more " + std::to_string(i));
    EXPECT_FALSE(buckets.take("busy"));
}

TEST(TokenBuckets, AddressKeysGroupAnIpv6NetworkAndReadMappedIpv4) {
    EXPECT_EQ(bfh::addressKey("192.0.2.7"), "address 192.0.2.7");
    EXPECT_EQ(bfh::addressKey("::ffff:192.0.2.7"), "address 192.0.2.7");
    EXPECT_EQ(bfh::addressKey("2001:db8:1:2:aaaa::1"), bfh::addressKey("2001:db8:1:2:bbbb::9"));
    EXPECT_NE(bfh::addressKey("2001:db8:1:2::1"), bfh::addressKey("2001:db8:1:3::1"));
    EXPECT_NE(bfh::accountKey("192.0.2.7"), bfh::addressKey("192.0.2.7"));
}

TEST(RateSettings, CommandLineAndSettingsFile) {
    auto cl = bfh::parseCommandLine(
        {"--rate", "rpc=2.5/40", "--rate", "upload=off", "--runtime-env", "inbox_sender_messages=8"});
    ASSERT_TRUE(cl.error.empty()) << cl.error;
    EXPECT_EQ(cl.options.rates.rpc.perSecond, 2.5);
    EXPECT_EQ(cl.options.rates.rpc.burst, 40);
    EXPECT_FALSE(cl.options.rates.upload.limited());
    EXPECT_TRUE(cl.options.rates.analytics.limited()) << "the others keep their defaults";
    EXPECT_EQ(cl.options.runtimeEnv.at("inbox_sender_messages"), "8");
    for (const char* bad : {"rpc", "rpc=", "rpc=10", "rpc=0/10", "rpc=10/0.5", "rpc=x/10", "bogus=1/1"})
        EXPECT_FALSE(bfh::parseCommandLine({"--rate", bad}).error.empty()) << bad;
    EXPECT_FALSE(bfh::parseCommandLine({"--runtime-env", "inbox_max_age=5"}).error.empty());

    TempDir dir;
    auto path = dir.path() / "settings.toml";
    std::ofstream(path) << "[hub]\nruntime_env = [\"inbox_reply_bytes=1000\"]\n"
                           "[hub.rates]\nsocket = \"1/2\"\nauthentication = \"off\"\n";
    cl = bfh::parseCommandLine({"--settings", path.string()});
    ASSERT_TRUE(cl.error.empty()) << cl.error;
    EXPECT_EQ(cl.options.rates.socket.burst, 2);
    EXPECT_FALSE(cl.options.rates.authentication.limited());
    EXPECT_EQ(cl.options.runtimeEnv.at("inbox_reply_bytes"), "1000");
    std::ofstream(path) << "[hub.rates]\nrpc = 5\n";
    EXPECT_FALSE(bfh::parseCommandLine({"--settings", path.string()}).error.empty());
}

// A burst of 4 and a token every 100 s: nothing refills while a test runs.
constexpr bfh::Rate kTight{0.01, 4};
constexpr int kBurst = 4;

struct Flood {
    const char* what;
    // The rated request, made with that session (the flooder's, then the other account's).
    std::function<bfc::Reply(TestHub&, const bfc::Session&)> request;
    const char* body;  // of a refused one (JSON compared as JSON, else a part of the text)
    bool perAccount;   // true: the other account at the same address goes on
    int spent = 0;     // tokens the two sign-ins of the set-up took
};

bfc::Reply post(TestHub& hub, const std::string& target, const std::string& body, bfc::Headers headers) {
    return hub.http().request("POST", target, body, headers);
}

const bfc::Headers kForm{{"Content-Type", "application/x-www-form-urlencoded"}};

TEST(RateLimits, AFloodIsRefusedWhileAnotherAccountAtTheSameAddressGoesOn) {
    const std::vector<Flood> floods = {
        {"RPC",
         [](TestHub& hub, const bfc::Session& s) {
             return hub.rpc(s, "retrieve_hub_inbox", Json{{"room_name", "Rated"}}.dump());
         },
         R"({"code":8,"error":"Too many requests","message":"Too many requests"})", true},
        {"session refresh",
         [](TestHub& hub, const bfc::Session& s) {
             return post(hub, "/v2/account/session/refresh", Json{{"token", s.refreshToken}}.dump(),
                         {{"Authorization", bfc::basicAuth(hub.options().serverKey)}});
         },
         R"({"code":8,"message":"Too many requests"})", true},
        {"device sign-in",
         [](TestHub& hub, const bfc::Session&) { return hub.authDevice("device-rate-signin"); },
         R"({"code":8,"message":"Too many requests"})", false, 2},
        {"image upload",
         [](TestHub& hub, const bfc::Session&) { return post(hub, "/3/image.xml", "image=", kForm); },
         R"(status="429"><error>Too many requests</error>)", false},
        {"analytics record",
         [](TestHub& hub, const bfc::Session&) { return post(hub, "/analytics", "id=rate-visit", kForm); },
         "Too many requests\n", false},
    };
    for (const Flood& flood : floods) {
        SCOPED_TRACE(flood.what);
        TestHub hub([](bfh::Options& o) { o.rates = {kTight, kTight, kTight, kTight, kTight}; });
        bfc::Session flooder = hub.device("device-rate-flooder"), other = hub.device("device-rate-other");
        for (int i = 0; i < kBurst - flood.spent; ++i)
            EXPECT_NE(flood.request(hub, flooder).status, 429) << i;
        auto refused = flood.request(hub, flooder);
        EXPECT_EQ(refused.status, 429);
        if (std::string(flood.body).front() == '{') EXPECT_EQ(parse(refused.body), parse(flood.body));
        else EXPECT_NE(refused.body.find(flood.body), std::string::npos) << refused.body;
        auto next = flood.request(hub, other);
        if (flood.perAccount) EXPECT_NE(next.status, 429) << "another account at the same address";
        else EXPECT_EQ(next.status, 429) << "no account: the address counts";
    }
}

TEST(RateLimits, ASocketFloodIsAnsweredWithErrorsWhileAnotherAccountsSocketGoesOn) {
    TestHub hub([](bfh::Options& o) {
        o.rates.socket = kTight;
        o.rates.rpc = kTight;
    });
    bfc::Session flooder = hub.device("device-rate-sock-a"), other = hub.device("device-rate-sock-b");
    auto open = [&](const bfc::Session& s) {
        auto socket = std::make_unique<bfc::SocketClient>();
        EXPECT_EQ(socket->connect("127.0.0.1", hub.port(), "/ws?token=" + s.token), 101);
        return socket;
    };
    auto a = open(flooder), b = open(other);
    for (int i = 0; i < kBurst; ++i) {
        a->send(R"({"cid":"p)" + std::to_string(i) + R"(","ping":{}})");
        auto reply = a->receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(parse(*reply), parse(R"({"cid":"p)" + std::to_string(i) + R"(","pong":{}})"));
    }
    a->send(R"({"cid":"over","ping":{}})");
    auto refused = a->receive();
    ASSERT_TRUE(refused);
    EXPECT_EQ(parse(*refused), parse(R"({"cid":"over","error":{"code":0,"message":"Too many requests"}})"));
    EXPECT_FALSE(a->closed()) << "the socket stays open";
    b->send(R"({"cid":"b","ping":{}})");
    auto pong = b->receive();
    ASSERT_TRUE(pong);
    EXPECT_EQ(parse(*pong), parse(R"({"cid":"b","pong":{}})"));

    // A socket's RPC calls count with the account's REST calls.
    for (int i = 0; i < kBurst; ++i)
        EXPECT_EQ(hub.rpc(other, "retrieve_hub_inbox", Json{{"room_name", "Rated"}}.dump()).status, 200);
    b->send(R"({"cid":"r","rpc":{"id":"retrieve_hub_inbox","payload":"{\"room_name\":\"Rated\"}"}})");
    auto rpc = b->receive();
    ASSERT_TRUE(rpc);
    EXPECT_EQ(parse(*rpc), parse(R"({"cid":"r","error":{"code":0,"message":"Too many requests"}})"));
}

}  // namespace
