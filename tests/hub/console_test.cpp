// The operator console's access rules against a hub on a loopback port: nothing of the visitors'
// without a session, a session only from the operator key posted from the hub's own page (an
// HttpOnly, SameSite=Strict cookie of a random id), every action checked against the page's
// token and the origin; and what its API reports: the CSV with story names, refusals, tablets.
#include "hub/auth/console_sessions.h"
#include "hub/console/story_names.h"
#include "hub_fixture.h"
#include "platform/base/form.h"

namespace {

// What a browser holds once signed in. The cookie alone is enough to read; an action also needs
// the token in its X-Console-Token header.
struct Signed {
    std::string cookie;  // "bf_console=ID"
    std::string token;   // the page's form token
};

// Built from the port the hub really got, since each hub listens on a port chosen at its start.
std::string origin(const TestHub& hub) { return "http://127.0.0.1:" + std::to_string(hub.port()); }

// Posts the key as the sign-in form does. An empty `from` sends no Origin header at all, which is
// a case of its own and not an empty origin.
bfc::Reply signIn(const TestHub& hub, const std::string& key, const std::string& from) {
    bfc::Headers headers{{"Content-Type", "application/x-www-form-urlencoded"}};
    if (!from.empty()) headers.push_back({"Origin", from});
    return hub.http().request("POST", "/console/login", platform::formEncode({{"key", key}}), headers);
}

// Signs in, then loads the page with the new cookie, in that order because the token is shown only
// within a session. A function that returns a value cannot use ASSERT, so after a failure the
// caller still gets a Signed, perhaps with an empty token.
Signed signedIn(const TestHub& hub) {
    bfc::Reply r = signIn(hub, hub.operatorKey(), origin(hub));
    EXPECT_EQ(r.status, 303) << r.body;
    const std::string set = replyHeader(r, "Set-Cookie");
    // Keeps what a browser would send back: "bf_console=ID; HttpOnly" becomes "bf_console=ID".
    Signed s{set.substr(0, set.find(';')), ""};
    bfc::Reply page = hub.http().request("GET", "/console", {}, {{"Cookie", s.cookie}});
    const std::string mark = "name=\"console-token\" content=\"";
    size_t at = page.body.find(mark);
    EXPECT_NE(at, std::string::npos) << page.body.substr(0, 300);
    // Without the guard, npos plus the mark's 30 characters would wrap round to index 29 and take
    // unrelated text as the token.
    if (at != std::string::npos) s.token = page.body.substr(at + mark.size(), 32);
    return s;
}

void postRecord(const TestHub& hub, const std::string& id, const std::string& scenarios) {
    auto r = hub.http().request("POST", "/analytics",
                                platform::formEncode({{"id", id},
                                                      {"language", "English"},
                                                      {"scenarios", scenarios},
                                                      {"rating", "4"},
                                                      {"singleplayer", "1"}}),
                                {{"Content-Type", "application/x-www-form-urlencoded"}});
    // ASSERT leaves only this helper: the test is marked as failed, but the caller goes on.
    ASSERT_EQ(r.status, 200) << r.body;
}

// A time, a bar and 32 hex digits. The status shows the first eight digits as the tablet's label,
// and the leak checks search replies for the first sixteen.
const char* kVisit = "2026-05-01 10:00:00.000|0123456789abcdef0123456789abcdef";

TEST(Console, NothingOfTheVisitorsWithoutASession) {
    TestHub hub;
    // There must be a record to leak, or the searches below would prove nothing.
    postRecord(hub, kVisit, "1");
    const bfc::Headers none{};
    // The right cookie name with an id that no session was opened under.
    const bfc::Headers forged{{"Cookie", "bf_console=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}};
    const bfc::Headers bearer = hub.operatorHeaders();  // the key itself opens the old routes only
    for (const auto& headers : {none, forged, bearer}) {
        for (const char* target : {"/console/api/status", "/console/api/visits",
                                   "/console/api/visits.csv?all=1", "/console/api/settings"}) {
            auto r = hub.http().request("GET", target, {}, headers);
            EXPECT_EQ(r.status, 401) << target;
            EXPECT_EQ(r.body.find("0123456789abcdef"), std::string::npos) << target;
        }
        // This post also lacks a token and an origin, yet the answer is 401: a missing session is
        // reported as such, while 403 is for a session whose token or origin is wrong.
        EXPECT_EQ(hub.http().request("POST", "/console/api/erase", R"({"id":"x"})", headers).status, 401);
        // The page without a session is the sign-in form.
        auto page = hub.http().request("GET", "/console", {}, headers);
        EXPECT_EQ(page.status, 200);
        // The form is recognised by its `key` field, the same one signIn posts.
        EXPECT_NE(page.body.find("name=\"key\""), std::string::npos);
        EXPECT_EQ(page.body.find("console-token"), std::string::npos);
    }
    // The operator key's own routes stay as they were.
    EXPECT_EQ(hub.http().request("GET", "/analytics.csv", {}, bearer).status, 200);
}

TEST(Console, SignInNeedsTheKeyFromTheHubsOwnPage) {
    TestHub hub;
    const std::string key = hub.operatorKey();
    struct Case {
        const char* what;
        std::string key, origin;
        int status;
    };
    // The wrong keys come from the right origin and the wrong origins bring the right key, so each
    // refusal has a single cause.
    const Case cases[] = {
        {"a wrong key", key + "x", origin(hub), 401},
        {"an empty key", "", origin(hub), 401},
        {"no Origin", key, "", 403},
        {"another site", key, "http://evil.example", 403},
        {"the key from the own page", key, origin(hub), 303},
    };
    for (const auto& c : cases) {
        auto r = signIn(hub, c.key, c.origin);
        EXPECT_EQ(r.status, c.status) << c.what;
        // One comparison for both directions: the header must be absent on a refusal and present
        // on the 303.
        EXPECT_EQ(replyHeader(r, "Set-Cookie").empty(), c.status != 303) << c.what;
    }
    const std::string cookie = replyHeader(signIn(hub, key, origin(hub)), "Set-Cookie");
    EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos);
    EXPECT_NE(cookie.find("; Path=/console"), std::string::npos);
    EXPECT_EQ(cookie.find(key), std::string::npos);
    const std::string again = replyHeader(signIn(hub, key, origin(hub)), "Set-Cookie");
    // Two sign-ins with the same key get different ids, so the id does not depend on the key
    // alone.
    EXPECT_NE(cookie.substr(0, cookie.find(';')), again.substr(0, again.find(';')));
    // The first ';' ends the name and value, so its position is their length: 11 for "bf_console="
    // plus 32 for the id, 43.
    EXPECT_EQ(cookie.find(';'), std::string("bf_console=").size() + 32);
}

TEST(Console, ActionsNeedThePagesTokenAndOrigin) {
    TestHub hub;
    postRecord(hub, kVisit, "1");
    const Signed s = signedIn(hub);
    // signedIn reports a missing token without stopping the test, so it is stopped here.
    ASSERT_EQ(s.token.size(), 32u);
    struct Case {
        const char* what;
        bfc::Headers headers;
        int status;
    };
    // The accepted row must stay last: it erases the record, and the refused rows check that the
    // record is still there.
    const Case cases[] = {
        {"no token", {{"Cookie", s.cookie}, {"Origin", origin(hub)}}, 403},
        {"a wrong token",
         {{"Cookie", s.cookie}, {"Origin", origin(hub)}, {"X-Console-Token", s.token + "x"}},
         403},
        {"another site",
         {{"Cookie", s.cookie}, {"Origin", "http://evil.example"}, {"X-Console-Token", s.token}},
         403},
        {"no origin", {{"Cookie", s.cookie}, {"X-Console-Token", s.token}}, 403},
        {"token and origin",
         {{"Cookie", s.cookie}, {"Origin", origin(hub)}, {"X-Console-Token", s.token}},
         200},
    };
    for (const auto& c : cases) {
        auto r = hub.http().request("POST", "/console/api/erase", Json{{"id", kVisit}}.dump(), c.headers);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        // Looks for the record through the operator key's route, so a refusal is proved by the
        // data and not just by the status.
        const bool gone =
            hub.http().request("GET", "/analytics.csv", {}, hub.operatorHeaders()).body.find(kVisit) ==
            std::string::npos;
        EXPECT_EQ(gone, c.status == 200) << c.what;
    }
    // Signing out ends the session on the hub, not only in the browser.
    const bfc::Headers action{{"Cookie", s.cookie}, {"Origin", origin(hub)}, {"X-Console-Token", s.token}};
    EXPECT_EQ(hub.http().request("POST", "/console/api/logout", "{}", action).status, 200);
    EXPECT_EQ(hub.http().request("GET", "/console/api/status", {}, {{"Cookie", s.cookie}}).status, 401);
}

TEST(Console, SessionsExpire) {
    // The time is passed in as milliseconds, so the test can move the clock without waiting.
    bfh::ConsoleSessions sessions;
    const auto s = sessions.open(1000);
    EXPECT_TRUE(sessions.find(s.id, 1000 + bfh::ConsoleSessions::kLifetimeMs - 1));
    // The lifetime's end is exclusive. This lookup also has to come before the next one: at time
    // 1000 the session would still be in its lifetime, and is missing there only because it was
    // dropped here.
    EXPECT_FALSE(sessions.find(s.id, 1000 + bfh::ConsoleSessions::kLifetimeMs));
    EXPECT_FALSE(sessions.find(s.id, 1000));  // an expired session is forgotten
    EXPECT_FALSE(sessions.find("", 1000));
}

TEST(Console, StoryCodesAreNamedFromTheCatalogue) {
    // The third name is read by index just below, so a shorter catalogue must stop the test.
    ASSERT_GE(bfh::storyNames().size(), 3u);
    const std::string first = bfh::storyNames()[0], third = bfh::storyNames()[2];
    struct Case {
        std::string code, text;
    };
    // Digits count from the right, starting at entry 0. "101" therefore names entries 0 and 2, and
    // the 1 in "1000000" stands for entry 6, which has no name in the catalogue and is shown by
    // its number. A code with another digit, such as "12", or one of 40 digits gives no text.
    const Case cases[] = {
        {"0", ""},
        {"1", first},
        {"101", first + " + " + third},
        {"12", ""},
        {std::string(40, '1'), ""},
        {"", ""},
        {"1000000", "story 6"},
    };
    for (const auto& c : cases) EXPECT_EQ(bfh::storiesText(c.code), c.text) << c.code;
}

TEST(Console, TheCsvNamesTheStoriesAndKeepsTheExportsCells) {
    TestHub hub;
    postRecord(hub, kVisit, "101");
    // A value that a spreadsheet would run as a formula, and that is no story code either.
    postRecord(hub, "2026-05-01 11:00:00.000|fedcba9876543210fedcba9876543210", "=1+1");
    const Signed s = signedIn(hub);
    auto csv = hub.http().request("GET", "/console/api/visits.csv", {}, {{"Cookie", s.cookie}});
    ASSERT_EQ(csv.status, 200);
    // Lines end in CR LF, so the header is the text before the first CR.
    EXPECT_EQ(csv.body.substr(0, csv.body.find('\r')),
              "time,id,language,flag,sport,avatar,scenarios,stories,rating,score,multiplayer,singleplayer,"
              "duration,age");
    const auto& names = bfh::storyNames();
    EXPECT_NE(csv.body.find(",101," + names[0] + " + " + names[2] + ",4,"), std::string::npos) << csv.body;
    // The apostrophe makes a spreadsheet take the cell as text. The two commas after it enclose an
    // empty stories cell, as "=1+1" names no story.
    EXPECT_NE(csv.body.find(",'=1+1,,4,"), std::string::npos) << csv.body;  // defused as in the export
    // A range that ends before the records gives only the header.
    auto none = hub.http().request("GET", "/console/api/visits.csv?from=0&to=1", {}, {{"Cookie", s.cookie}});
    // A single line feed means a single line, the header.
    EXPECT_EQ(std::count(none.body.begin(), none.body.end(), '\n'), 1);
    // A bound that is not a number must be refused and not read as 0.
    EXPECT_EQ(hub.http().request("GET", "/console/api/visits?from=soon", {}, {{"Cookie", s.cookie}}).status,
              400);
}

TEST(Console, TheStatusShowsTabletsAndRefusals) {
    TestHub hub;
    postRecord(hub, kVisit, "1");
    // Two refused analytics posts (no id; another site's form) and one refused upload.
    const bfc::Headers form{{"Content-Type", "application/x-www-form-urlencoded"}};
    // The two posts fail for different reasons, with 400 and 403, but both count under analytics,
    // which gives the 2 expected below.
    EXPECT_EQ(hub.http().request("POST", "/analytics", "language=English", form).status, 400);
    bfc::Headers foreign = form;
    foreign.push_back({"Origin", "http://evil.example"});
    EXPECT_EQ(hub.http().request("POST", "/analytics", "id=x", foreign).status, 403);
    EXPECT_GE(hub.http().request("POST", "/3/image.xml", "image=notapicture", form).status, 400);
    const Signed s = signedIn(hub);
    auto status = parse(hub.http().request("GET", "/console/api/status", {}, {{"Cookie", s.cookie}}).body);
    // Only the accepted record makes a tablet; the refused posts must not add one.
    ASSERT_EQ(status["tablets"].size(), 1u) << status.dump();
    EXPECT_EQ(status["tablets"][0]["label"], "01234567");
    // rfind with position 0 tests for a prefix: it gives 0 only if the text starts with "POST /".
    EXPECT_EQ(status["tablets"][0]["lastCall"].get<std::string>().rfind("POST /", 0), 0u);
    EXPECT_EQ(status["refusedLastHour"]["analytics"], 2);
    EXPECT_EQ(status["refusedLastHour"]["uploads"], 1);
    EXPECT_EQ(status["retention"]["keepPicturesDays"], hub.options().keepPicturesDays);
    // The settings never carry a secret.
    auto settings = hub.http().request("GET", "/console/api/settings", {}, {{"Cookie", s.cookie}}).body;
    // Searching for an empty string succeeds at 0, so this check also needs all three keys to be
    // set.
    for (const std::string& secret : {hub.operatorKey(), hub.options().serverKey, hub.options().httpKey})
        EXPECT_EQ(settings.find(secret), std::string::npos);
}

}  // namespace

namespace {

TEST(Console, TheStatusCountsPlayersWaitingAndPartnerGamesPerStory) {
    TestHub hub;
    const bfc::Session a = hub.device("console-lobby-a"), b = hub.device("console-lobby-b"),
                       c = hub.device("console-lobby-c");
    // Sends one inbox message as `from`. The recipient is "Any" for an announcement to the room,
    // or a user id for a message to one partner.
    auto send = [&](const bfc::Session& from, const std::string& room, const std::string& to,
                    const std::string& command) {
        Json reply = hub.rpcJson(from, "send_hub_inbox",
                                 {{"room_name", room},
                                  {"recipient_id", to},
                                  {"sender_id", from.userId},
                                  {"command", command},
                                  {"content", Json::object()}});
        // A reply without the field counts as a failure. ASSERT leaves only the lambda, so the
        // later sends still run.
        ASSERT_EQ(reply.value("success", false), true) << reply.dump();
    };
    send(a, "PillsBeforeFinal", "Any", "Info");
    send(a, "PillsBeforeFinal", "Any", "Info");  // announced again: still one player
    send(c, "PillsBeforeFinal", "Any", "Info");
    send(b, "PillsBeforeFinal", a.userId, "Accept");
    send(a, "PillsBeforeFinal", b.userId, "Role");  // the same pair: one game
    send(b, "PlayingHurt", "Any", "Info");
    const Signed s = signedIn(hub);
    auto status = parse(hub.http().request("GET", "/console/api/status", {}, {{"Cookie", s.cookie}}).body);
    // In the first story a and c wait, a counted once despite two announcements, and the messages
    // between a and b make one game in whichever direction they go. In the second only b waits.
    // Arrays compare in order, so the order of the stories is checked too.
    const Json want = Json::parse(R"([{"story":"PillsBeforeFinal","waiting":2,"partnerGames":1},
                                      {"story":"PlayingHurt","waiting":1,"partnerGames":0}])");
    EXPECT_EQ(status["lobbies"], want) << status.dump();
}

}  // namespace
