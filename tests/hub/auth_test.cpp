// Authentication as the real server answers it: device, e-mail, refresh, server key, tokens.
#include <thread>

#include "hub/util/clock.h"
#include "hub/util/random.h"
#include "hub_fixture.h"
#include "platform/base/base64.h"

namespace {

// One row of the refusal table: a POST and the answer it must get. `status` is the HTTP status and
// `code` the number in the JSON body, so both are checked, such as 404 with 5 for an unknown
// account.
struct ErrorCase {
    const char* name;
    std::string path;
    std::string body;
    std::string authorization;  // empty: no header
    int status, code;
    std::string message;  // empty: not compared
};

// One hub serves all tests of this fixture, so an account made by one test still exists in the
// next. Device ids therefore must not be shared between tests: a reused id would turn an expected
// creation into a login.
class AuthTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hub = new TestHub(); }
    static void TearDownTestSuite() {
        delete hub;
        hub = nullptr;
    }
    static TestHub* hub;
};
TestHub* AuthTest::hub = nullptr;

// Fits the fixture's hub because that hub starts without a `serverKey` of its own. Requests built
// by hand send it; authDevice takes the key from the hub's options instead.
const std::string kKey = bfc::basicAuth("defaultkey");

TEST_F(AuthTest, DeviceCreatesThenFindsTheAccount) {
    auto first = hub->authDevice("device-create-1");
    ASSERT_EQ(first.status, 200) << first.body;
    auto body = parse(first.body);
    EXPECT_EQ(body["created"], true);
    auto s1 = bfc::sessionFromReply(first);
    ASSERT_TRUE(s1);
    EXPECT_TRUE(bfh::isUuid(s1->userId));
    EXPECT_EQ(s1->username.size(), 10u);

    auto again = hub->authDevice("device-create-1");
    ASSERT_EQ(again.status, 200);
    // A login leaves the field out rather than sending false, so its absence is what is tested.
    EXPECT_FALSE(parse(again.body).contains("created"));
    EXPECT_EQ(bfc::sessionFromReply(again)->userId, s1->userId);
}

TEST_F(AuthTest, TokenCarriesTheRealClaims) {
    // The name comes from the query and `vars` from the body. The trailing '&' and the unknown
    // body field must both be tolerated.
    auto r = hub->http().request("POST", "/v2/account/authenticate/device?create=true&username=Runner7&",
                                 R"({"id":"device-claims-1","vars":{"team":"blue"},"unknown":1})",
                                 {{"Authorization", kKey}});
    ASSERT_EQ(r.status, 200) << r.body;
    std::string token = parse(r.body)["token"];
    // A signed JWT is header.claims.signature; the slicing below relies on exactly two dots.
    ASSERT_EQ(std::count(token.begin(), token.end(), '.'), 2);
    auto header = parse(*platform::base64UrlDecode(token.substr(0, token.find('.'))));
    EXPECT_EQ(header, Json::parse(R"({"alg":"HS256","typ":"JWT"})"));
    size_t a = token.find('.'), b = token.rfind('.');
    // The length b - a - 1 leaves out both dots: in "aa.bbb.cc" a is 2 and b is 6, which gives 3
    // characters from index 3.
    auto claims = parse(*platform::base64UrlDecode(token.substr(a + 1, b - a - 1)));
    EXPECT_EQ(claims["usn"], "Runner7");
    EXPECT_EQ(claims["vrs"]["team"], "blue");
    int64_t exp = claims["exp"];
    // The clock is read after the token was issued, so the remaining time may already have shrunk;
    // the lower bound leaves room for a slow run.
    EXPECT_GT(exp, bfh::unixSeconds() + 50);
    EXPECT_LE(exp, bfh::unixSeconds() + 61);

    // Without vars the claim is absent.
    auto plain = hub->device("device-claims-2");
    size_t c = plain.token.find('.'), d = plain.token.rfind('.');
    EXPECT_FALSE(parse(*platform::base64UrlDecode(plain.token.substr(c + 1, d - c - 1))).contains("vrs"));
}

TEST_F(AuthTest, ErrorsHaveTheRealShapes) {
    // One byte over the limit of 128; the "short" row has 5 bytes, under the minimum of 10.
    std::string longId(129, 'x');
    // The "no account" row holds only while no other test of this hub creates that device id. The
    // "not JSON" row leaves the message open and checks just the status and code.
    const ErrorCase cases[] = {
        {"short id", "/v2/account/authenticate/device", R"({"id":"short"})", kKey, 400, 3,
         "Device ID invalid, must be 10-128 bytes."},
        {"long id", "/v2/account/authenticate/device", Json{{"id", longId}}.dump(), kKey, 400, 3,
         "Device ID invalid, must be 10-128 bytes."},
        {"missing id", "/v2/account/authenticate/device", "{}", kKey, 400, 3, "Device ID is required."},
        {"not JSON", "/v2/account/authenticate/device", "{\"id\":", kKey, 400, 3, ""},
        {"no account", "/v2/account/authenticate/device?create=false", R"({"id":"device-never-seen"})", kKey,
         404, 5, "User account not found."},
        {"wrong key", "/v2/account/authenticate/device", R"({"id":"device-wrongkey"})",
         bfc::basicAuth("nope"), 401, 16, "Server key invalid"},
        {"no key", "/v2/account/authenticate/device", R"({"id":"device-nokey-1"})", "", 401, 16,
         "Server key required"},
        {"bad email", "/v2/account/authenticate/email",
         R"({"email":"not-an-address","password":"password1"})", kKey, 400, 3,
         "Invalid email address format."},
        {"short password", "/v2/account/authenticate/email",
         R"({"email":"runner@example.com","password":"short"})", kKey, 400, 3,
         "Password must be at least 8 characters long."},
        {"bad refresh", "/v2/account/session/refresh", R"({"token":"a.b.c"})", kKey, 401, 16,
         "Refresh token invalid or expired."},
        {"unknown path", "/v2/nothing/here", "{}", kKey, 404, 5, "Not Found"},
    };
    for (const auto& c : cases) {
        bfc::Headers headers;
        // No header and a wrong key are separate cases with separate messages, so an empty value
        // must not be sent as an empty header.
        if (!c.authorization.empty()) headers.push_back({"Authorization", c.authorization});
        auto r = hub->http().request("POST", c.path, c.body, headers);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
        // parse throws on a body that is not JSON, which would end the whole table, so even the
        // unknown path has to answer in JSON.
        auto j = parse(r.body);
        EXPECT_EQ(j["code"], c.code) << c.name;
        EXPECT_TRUE(j["message"].is_string()) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(j["message"], c.message) << c.name;
        }
    }
}

TEST_F(AuthTest, UsernameTakenIsRefused) {
    ASSERT_EQ(hub->authDevice("device-name-1", "?username=SameName").status, 200);
    auto r = hub->authDevice("device-name-2", "?username=SameName");
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(parse(r.body)["message"], "Username is already in use.");
    // An existing account keeps its name whatever the query says.
    auto again = hub->authDevice("device-name-1", "?username=Other");
    EXPECT_EQ(bfc::sessionFromReply(again)->username, "SameName");
}

TEST_F(AuthTest, EmailCreatesAndChecksThePassword) {
    // Created with capitals and used below in lower case: the same user id in both replies shows
    // that the case of the address does not matter.
    auto body = R"({"email":"Runner@Example.com","password":"correct horse"})";
    auto created =
        hub->http().request("POST", "/v2/account/authenticate/email", body, {{"Authorization", kKey}});
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_EQ(parse(created.body)["created"], true);
    auto login = hub->http().request("POST", "/v2/account/authenticate/email",
                                     R"({"email":"runner@example.com","password":"correct horse"})",
                                     {{"Authorization", kKey}});
    ASSERT_EQ(login.status, 200);
    EXPECT_EQ(bfc::sessionFromReply(login)->userId, bfc::sessionFromReply(created)->userId);
    // "wrong horse" is long enough to pass the 8-character rule, which answers 400, so the 401
    // comes from comparing the password.
    auto wrong = hub->http().request("POST", "/v2/account/authenticate/email",
                                     R"({"email":"runner@example.com","password":"wrong horse"})",
                                     {{"Authorization", kKey}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(parse(wrong.body)["message"], "Invalid credentials.");
}

TEST_F(AuthTest, RefreshGivesANewWorkingSession) {
    auto s = hub->device("device-refresh-1");
    auto r = hub->http().request("POST", "/v2/account/session/refresh",
                                 Json{{"token", s.refreshToken}}.dump(), {{"Authorization", kKey}});
    ASSERT_EQ(r.status, 200) << r.body;
    auto fresh = bfc::sessionFromReply(r);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->userId, s.userId);
    EXPECT_FALSE(fresh->refreshToken.empty());
    // Calling an RPC shows that the new token is accepted, not merely present in the reply.
    EXPECT_EQ(hub->rpc(*fresh, "echo", "hi").status, 200);
    // A session token is not a refresh token.
    auto misuse = hub->http().request("POST", "/v2/account/session/refresh", Json{{"token", s.token}}.dump(),
                                      {{"Authorization", kKey}});
    EXPECT_EQ(misuse.status, 401);
}

TEST(AuthExpiry, ExpiredTokenIsRefusedAndRefreshRecovers) {
    // Needs a hub of its own because the lifetimes are set before the start. They are in seconds:
    // after the wait below the session token has run out and the refresh token has not.
    TestHub hub([](bfh::Options& o) {
        o.tokenLifetime = 1;
        o.refreshLifetime = 30;
    });
    auto s = hub.device("device-expiry-1");
    EXPECT_EQ(hub.rpc(s, "echo", "x").status, 200);
    // Expiry is counted in whole seconds, so a wait of barely one second could end on the
    // boundary; 2.1 s is clearly past it.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    auto expired = hub.rpc(s, "echo", "x");
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(parse(expired.body)["message"], "Auth token invalid");
    auto r = hub.http().request("POST", "/v2/account/session/refresh", Json{{"token", s.refreshToken}}.dump(),
                                {{"Authorization", kKey}});
    ASSERT_EQ(r.status, 200) << r.body;
    // The refreshed token also lives for one second only, so it is used at once.
    EXPECT_EQ(hub.rpc(*bfc::sessionFromReply(r), "echo", "x").status, 200);
}

TEST(AuthServerKey, TheKeyIsASetting) {
    TestHub hub([](bfh::Options& o) { o.serverKey = "event-key-42"; });
    // authDevice sends the configured key and passes, while the default key is refused below: the
    // setting replaces the default and does not add to it.
    EXPECT_EQ(hub.authDevice("device-key-0001").status, 200);
    auto r = hub.http().request("POST", "/v2/account/authenticate/device", R"({"id":"device-key-0002"})",
                                {{"Authorization", bfc::basicAuth("defaultkey")}});
    EXPECT_EQ(r.status, 401);
}

}  // namespace
