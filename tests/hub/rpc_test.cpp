// RPC over REST: wrapped and unwrapped payloads, the real server's error shapes, Lua errors,
// the context, and the runtime's limits.
#include "hub_fixture.h"

namespace {

// Calls the hub's RPC functions over HTTP, mostly through post with one device session, and checks
// status, body and error shape. Without unwrap in the query, the request body is a JSON string and
// the reply wraps its result in payload; with unwrap, the text goes in and out as it is. The hub
// and the session are made once for the suite and shared by its tests. What a function does inside
// is seen only through what it returns.
class RpcTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Limits that the loop and memory functions can reach quickly: 300 ms, and 16u << 20,
        // which is 16777216.
        hub = new TestHub([](bfh::Options& o) {
            o.runtimeTimeLimitMs = 300;
            o.runtimeMemoryLimit = 16u << 20;
        });
        session = hub->device("device-rpc-0001");
    }
    static void TearDownTestSuite() {
        delete hub;
        hub = nullptr;
    }
    // An empty token leaves the Authorization header out altogether, which the hub answers
    // differently from a token it can't accept.
    bfc::Reply post(const std::string& target, const std::string& body, const std::string& token) {
        bfc::Headers h{{"Content-Type", "application/json"}, {"Accept", "application/json"}};
        if (!token.empty()) h.push_back({"Authorization", "Bearer " + token});
        return hub->http().request("POST", target, body, h);
    }
    static TestHub* hub;
    static bfc::Session session;
};
TestHub* RpcTest::hub = nullptr;
bfc::Session RpcTest::session;

TEST_F(RpcTest, WrappedModeTakesAndGivesAStringPayload) {
    // jsonString turns the object into a quoted, escaped string, the form a wrapped body must
    // have. The question mark with nothing after it doesn't switch the mode.
    auto r = post("/v2/rpc/echo?", bfc::jsonString(R"({"a":1})"), session.token);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(parse(r.body), Json::parse(R"({"payload":"{\"a\":1}"})"));
    auto none = post("/v2/rpc/nothing", bfc::jsonString(""), session.token);
    ASSERT_EQ(none.status, 200);
    EXPECT_EQ(parse(none.body)["payload"], "");
}

TEST_F(RpcTest, WrappedModeRefusesObjectsAndEmptyBodies) {
    // An object is valid JSON but not a string, and an empty body is no JSON at all; both are
    // refused with 400.
    for (const char* body : {R"({"a":1})", ""}) {
        auto r = post("/v2/rpc/echo", body, session.token);
        EXPECT_EQ(r.status, 400) << body;
        EXPECT_EQ(parse(r.body)["code"], 3);
    }
}

TEST_F(RpcTest, UnwrapModePassesRawText) {
    // The name alone is enough to unwrap, and the stray & does no harm. The second call gives it a
    // value and sends text that isn't JSON, which comes back untouched.
    auto r = post("/v2/rpc/echo?unwrap&", R"({"raw":true})", session.token);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"raw":true})");
    auto v = post("/v2/rpc/echo?unwrap=yes", "plain", session.token);
    EXPECT_EQ(v.body, "plain");
}

TEST_F(RpcTest, IdsAreCaseInsensitive) {
    EXPECT_EQ(post("/v2/rpc/ECHO?unwrap", "x", session.token).status, 200);
    EXPECT_EQ(post("/v2/rpc/Echo?unwrap", "x", session.token).status, 200);
}

TEST_F(RpcTest, ErrorsHaveTheirOwnShape) {
    // The table is filled inside the test because session.token exists only after SetUpTestSuite
    // has run. A null message means that the text isn't compared, only the status, the code and
    // the shape.
    struct Case {
        const char* target;
        std::string token;
        int status, code;
        const char* message;
    } cases[] = {
        {"/v2/rpc/echo", "", 401, 16, "Auth token or HTTP key required"},
        {"/v2/rpc/echo", "not.a.token", 401, 16, "Auth token invalid"},
        {"/v2/rpc/unknown_function", session.token, 404, 5, "RPC function not found"},
        {"/v2/rpc/fail_text", session.token, 500, 13, "boom"},
        {"/v2/rpc/fail_invalid", session.token, 400, 3, "bad input"},
        {"/v2/rpc/fail_not_found", session.token, 404, 5, "no such thing"},
        {"/v2/rpc/fail_odd_code", session.token, 500, 13, "odd code"},
        {"/v2/rpc/number", session.token, 500, 13, nullptr},
        {"/v2/rpc/fail_runtime", session.token, 500, 13, nullptr},
    };
    for (const auto& c : cases) {
        auto r = post(c.target, bfc::jsonString("{}"), c.token);
        EXPECT_EQ(r.status, c.status) << c.target << " " << r.body;
        auto j = parse(r.body);
        EXPECT_EQ(j["code"], c.code) << c.target;
        // RPC errors carry the same text twice, under error and message.
        EXPECT_EQ(j["error"], j["message"]) << c.target;
        if (c.message) {
            EXPECT_EQ(j["message"], c.message) << c.target;
        }
        // Lua puts the script name and line before the text of a string error, as in "name.lua:12:
        // boom". No message sent to a client may contain that.
        EXPECT_EQ(j["message"].get<std::string>().find(".lua:"), std::string::npos) << c.target;
    }
}

TEST_F(RpcTest, BearerIsCaseSensitive) {
    // The same call with "Bearer" succeeds in the tests above, so the lower-case scheme alone
    // causes the 401.
    auto r = hub->http().request("POST", "/v2/rpc/echo?unwrap", "x",
                                 {{"Authorization", "bearer " + session.token}});
    EXPECT_EQ(r.status, 401);
}

TEST_F(RpcTest, HttpKeyCallsHaveNoUser) {
    // The key in the query takes the place of a token, so the call runs but its context has no
    // user_id.
    auto r = hub->http().request("POST", "/v2/rpc/context?unwrap&http_key=defaulthttpkey", "");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_FALSE(parse(r.body).contains("user_id"));
    auto bad = hub->http().request("POST", "/v2/rpc/context?unwrap&http_key=wrong", "");
    EXPECT_EQ(bad.status, 401);
    // The inbox needs a user.
    auto inbox = hub->http().request("POST", "/v2/rpc/retrieve_hub_inbox?unwrap&http_key=defaulthttpkey",
                                     R"({"room_name":"R"})");
    EXPECT_EQ(inbox.status, 401);
}

TEST_F(RpcTest, ContextCarriesTheSession) {
    auto r = post("/v2/rpc/context?unwrap&lang=en", "", session.token);
    ASSERT_EQ(r.status, 200) << r.body;
    auto j = parse(r.body);
    EXPECT_EQ(j["user_id"], session.userId);
    EXPECT_EQ(j["username"], session.username);
    EXPECT_EQ(j["mode"], "rpc");
    EXPECT_GT(j["exp"].get<int64_t>(), 0);
    // Settings reach the module as strings, so the number is compared as text.
    EXPECT_EQ(j["env"]["inbox_max_age"], "7200");
    // Each query name holds a list of values, hence the index.
    EXPECT_EQ(j["query"]["lang"][0], "en");
}

TEST_F(RpcTest, JsonRoundTripKeepsShapesAndSortsKeys) {
    auto r = post("/v2/rpc/json_roundtrip?unwrap", R"({"b":[1,2.5,"x",true],"a":{"z":null,"y":{}},"c":-0})",
                  session.token);
    ASSERT_EQ(r.status, 200) << r.body;
    // Keys come back sorted. The null z is gone, because a Lua table can't hold nil, while the
    // empty object y stays an object and -0 becomes 0.
    EXPECT_EQ(r.body, R"({"a":{"y":{}},"b":[1,2.5,"x",true],"c":0})");
    // Unwrapped text isn't checked as JSON on its way in, so the broken text fails inside the
    // function and gives 500, not the 400 of a bad wrapped body.
    auto bad = post("/v2/rpc/json_roundtrip?unwrap", "{nope", session.token);
    EXPECT_EQ(bad.status, 500);
}

TEST_F(RpcTest, StorageFunctionsHaveTheRealShapes) {
    // One call does the whole series of storage steps and reports them in a single object, so the
    // checks below read that report and not the storage itself.
    auto r = post("/v2/rpc/storage?unwrap", "", session.token);
    ASSERT_EQ(r.status, 200) << r.body;
    auto j = parse(r.body);
    EXPECT_EQ(j["ack"]["collection"], "c");
    EXPECT_EQ(j["ack"]["user_id"], "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(j["ack"]["version"].get<std::string>().size(), 32u);
    EXPECT_EQ(j["conflict_rejected"], true);
    ASSERT_EQ(j["read"].size(), 1u);
    EXPECT_EQ(j["read"][0]["value"]["n"], 1);
    EXPECT_EQ(j["read"][0]["permission_read"], 1);
    EXPECT_EQ(j["listed"], 1);
    EXPECT_EQ(j["cursor"], true);
    EXPECT_EQ(j["after"], 0);
}

TEST_F(RpcTest, ListedAndReadObjectsKeepEveryFieldAndValue) {
    auto r = post("/v2/rpc/storage_shapes?unwrap", "", session.token);
    ASSERT_EQ(r.status, 200) << r.body;
    auto j = parse(r.body);
    // The expected type name of each field, as Lua names them. The whole object is compared, so a
    // missing or extra field fails as well.
    const Json types = {{"collection", "string"},
                        {"key", "string"},
                        {"user_id", "string"},
                        {"version", "string"},
                        {"permission_read", "number"},
                        {"permission_write", "number"},
                        {"create_time", "number"},
                        {"update_time", "number"},
                        {"value", "table"}};
    // The expected texts for keys k1 to k4, with object keys sorted. The second is an ordinary
    // literal because a raw string would not turn the \x escapes into UTF-8 bytes.
    const std::string values[] = {
        R"({"big":1700000000123,"f":-2.5,"n":1})",
        "{\"text\":\"\xC3\xA9t\xC3\xA9 \xF0\x9F\x8F\x83 \\\"quoted\\\"\\n\"}",
        R"({"nested":{"empty":{},"list":[1,{"deep":["x"]}]}})",
        "{}",
    };
    // Listed three at a time: by key, then owner; each object keeps its own owner.
    const std::string system = "00000000-0000-0000-0000-000000000000";
    // Which owner sorts first depends on the session's user id, so the order is worked out here
    // instead of being assumed.
    const std::string first = std::min(session.userId, system), second = std::max(session.userId, system);
    ASSERT_EQ(j["listed"].size(), 8u) << r.body;
    // Four keys with two owners each make eight objects, listed in pages of 3, 3 and 2. For i = 5
    // the key is k3, the owner is second and the value is values[2].
    for (size_t i = 0; i < 8; ++i) {
        const auto& o = j["listed"][i];
        EXPECT_EQ(o["types"], types) << i;
        EXPECT_EQ(o["collection"], "shapes");
        EXPECT_EQ(o["key"], "k" + std::to_string(i / 2 + 1));
        EXPECT_EQ(o["owner"], i % 2 ? second : first);
        EXPECT_EQ(o["value"], values[i / 2]);
        EXPECT_EQ(o["read"], 2);
        EXPECT_EQ(o["write"], 0);
    }
    // The read returns only the session user's four objects, so here i alone picks the value.
    ASSERT_EQ(j["read"].size(), 4u) << r.body;
    for (size_t i = 0; i < 4; ++i) {
        const auto& o = j["read"][i];
        EXPECT_EQ(o["types"], types) << i;
        EXPECT_EQ(o["owner"], session.userId);
        EXPECT_EQ(o["value"], values[i]);
    }
}

TEST_F(RpcTest, RunawayModulesEndOnlyTheirCall) {
    // The function has to be stopped by the hub, and the message must name the time limit to show
    // that nothing else ended the call.
    auto loop = post("/v2/rpc/loop?unwrap", "", session.token);
    EXPECT_EQ(loop.status, 500);
    EXPECT_NE(parse(loop.body)["message"].get<std::string>().find("time limit"), std::string::npos);
    auto memory = post("/v2/rpc/memory?unwrap", "", session.token);
    EXPECT_EQ(memory.status, 500);
    // The hub and its states still serve.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(post("/v2/rpc/echo?unwrap", "ok", session.token).body, "ok");
}

TEST_F(RpcTest, HealthcheckAndUnknownPaths) {
    auto h = hub->http().request("GET", "/healthcheck");
    EXPECT_EQ(h.status, 200);
    EXPECT_EQ(parse(h.body), Json::object());
    auto u = hub->http().request("GET", "/v2/unknown");
    EXPECT_EQ(u.status, 404);
    // Unlike an RPC error, this body has no error field; comparing the whole object holds it to
    // code and message.
    EXPECT_EQ(parse(u.body), Json::parse(R"({"code":5,"message":"Not Found"})"));
}

}  // namespace
