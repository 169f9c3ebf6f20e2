// The analytics send from a screen: the record as a URL-encoded form over real HTTP on a
// loopback server, the log lines, failures, several posts in flight across a scene change,
// and hostile endpoints whose replies are refused.
#include "game_fixture.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "../support/gzip_bomb.h"
#include "model/session.h"
#include "platform/base/form.h"
#include "platform/core/scene.h"
#include "test_http_server.h"

using namespace Brightfield;

namespace {

// The fields of a form body by name (the last value of a name counts).
std::map<std::string, std::string> fieldsOf(const std::string& body) {
    std::map<std::string, std::string> fields;
    // A body that does not parse as a form gives an empty map, so a caller sees missing fields
    // rather than an error. value_or returns the fields by value, which keeps them alive for the
    // whole loop.
    for (auto& [name, value] : platform::parseForm(body).value_or(platform::FormFields{}))
        fields[name] = value;
    return fields;
}

// Loads a scene before each test body and lets the tests follow a post through the log: waitForLog
// runs the game until a line appears, and indexOf lets two lines be compared by their order.
class AnalyticsUploadTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        load("FrameProbe");
    }
    // Runs frames until `count` log lines contain `text` (at most about 5 s).
    static bool waitForLog(const std::string& text, size_t count = 1) {
        // The log is checked before a frame is run, so a line that is already there returns
        // without advancing the game. The 5000 rounds sleep 1 ms each, which gives the 5 s before
        // the time of the frames is added.
        for (int i = 0; i < 5000; ++i) {
            // Restarts at 0 because each round scans the whole log again. Lines are counted, not
            // occurrences within a line.
            size_t seen = 0;
            for (const auto& line : platform::Log::lines())
                if (line.find(text) != std::string::npos) ++seen;
            if (seen >= count) return true;
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Position of the first matching line, or the number of lines when none matches. In
    // EXPECT_LT(indexOf(a), indexOf(b)) a missing `a` therefore fails, but a missing `b` would
    // pass, so the tests first wait for `b` with an ASSERT.
    static size_t indexOf(const std::string& text) {
        auto lines = platform::Log::lines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return i;
        return lines.size();
    }
};

}  // namespace

TEST_F(AnalyticsUploadTest, SendPostsTheRecordAsAForm) {
    std::mutex m;
    std::vector<testsupport::ServerRequest> received;
    // The handler writes through references, so the mutex and the vector are declared before the
    // server and outlive it.
    testsupport::TestHttpServer server([&](const testsupport::ServerRequest& r) {
        std::lock_guard lock(m);
        received.push_back(r);
        return testsupport::ServerReply(200, "ok");
    });
    Session::AnalyticsURL = server.url("/analytics");
    Session::UserID = "2024-05-06 07:08:09.010|device one";
    Session::ActiveLanguage = "en";
    Session::ActiveFlagIndex = 1;
    // The mean is 13 / 3 = 4.33, expected in the form as "4".
    Session::RatingsGiven = {5, 4, 4};
    // The mean is -1 / 2 = -0.5, expected as "0": the fraction is cut towards zero, where rounding
    // down would give -1.
    Session::AnswersTaken = {1, -2};
    Session::StoryChosen = 5;
    BaseScreen::Instance()->SendAnalytics();
    // The score line is written at once, before the post completes.
    EXPECT_TRUE(platform::Log::contains("Score 0"));
    EXPECT_TRUE(platform::Log::contains("Start Upload Analytics"));
    // The colon matters: "Start Upload Analytics" has none, so this checks that no result line
    // exists before waitForLog runs a frame.
    EXPECT_FALSE(platform::Log::contains("Upload Analytics: "));
    ASSERT_TRUE(waitForLog("Upload Analytics: Success"));
    // The handler takes the same mutex. Being declared after the server, this lock is released
    // before the server is destroyed, so no handler is left waiting on it.
    std::lock_guard lock(m);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].target, "/analytics");
    EXPECT_EQ(received[0].headers["content-type"], "application/x-www-form-urlencoded");
    auto form = fieldsOf(received[0].body);
    // Counted before the lookups below, because operator[] on a map adds a missing name. A missing
    // avatar would also read as "", so the count is what reveals a field left out.
    EXPECT_EQ(form.size(), 12u);
    EXPECT_EQ(form["id"], "2024-05-06 07:08:09.010|device one");
    EXPECT_EQ(form["language"], "en");
    EXPECT_EQ(form["flag"], "flag_b");
    EXPECT_EQ(form["sport"], "sport_a");
    EXPECT_EQ(form["avatar"], "");
    EXPECT_EQ(form["scenarios"], "101");
    EXPECT_EQ(form["rating"], "4");
    EXPECT_EQ(form["score"], "0");
    EXPECT_EQ(form["multiplayer"], "0");
    EXPECT_EQ(form["singleplayer"], "0");
    EXPECT_EQ(form["age"], "0");
    // The elapsed time varies between runs, so it gets a lower bound. std::stof throws on an empty
    // string, so a missing duration fails the test as well.
    EXPECT_GE(std::stof(form["duration"]), 0.0f);
}

TEST_F(AnalyticsUploadTest, ScoreLineCarriesTheMean) {
    Session::AnalyticsURL = "http://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + "/a";
    // The mean is 7 / 2 = 3.5 and the log is expected to hold "Score 3", cut rather than rounded
    // to 4.
    Session::AnswersTaken = {3, 4};
    BaseScreen::Instance()->SendAnalytics();
    EXPECT_TRUE(platform::Log::contains("Score 3"));
    ASSERT_TRUE(waitForLog("Upload Analytics: Fail"));
}

TEST_F(AnalyticsUploadTest, ErrorStatusIsAFailure) {
    testsupport::TestHttpServer server(
        [](const testsupport::ServerRequest&) { return testsupport::ServerReply(500, "no"); });
    Session::AnalyticsURL = server.url("/analytics");
    BaseScreen::Instance()->SendAnalytics();
    ASSERT_TRUE(waitForLog("Upload Analytics: Fail"));
    EXPECT_TRUE(platform::Log::contains("Error: HTTP 500"));
    EXPECT_LT(indexOf("Error: HTTP 500"), indexOf("Upload Analytics: Fail"));
}

TEST_F(AnalyticsUploadTest, UnreachableEndpointOnlyLogs) {
    Session::AnalyticsURL = "http://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + "/a";
    BaseScreen::Instance()->SendAnalytics();
    ASSERT_TRUE(waitForLog("Upload Analytics: Fail"));
    // Matches the prefix alone, so the test does not depend on how the connection error is worded.
    EXPECT_LT(indexOf("Error: "), indexOf("Upload Analytics: Fail"));
    EXPECT_EQ(sceneName(), "FrameProbe");
}

TEST_F(AnalyticsUploadTest, SeveralPostsInFlightOutliveTheirScreen) {
    // Atomic because handlers may run off the test's thread, and two posts can be served at once.
    std::atomic<int> served{0};
    testsupport::TestHttpServer server([&](const testsupport::ServerRequest& r) {
        ++served;
        // The first post is answered last.
        bool slow = fieldsOf(r.body)["rating"] == "1";
        return testsupport::ServerReply(200, "ok", {}, false, slow ? 300 : 0);
    });
    Session::AnalyticsURL = server.url("/analytics");
    // A single rating is its own mean, so the form's rating, 1 or 3, tells the handler which post
    // it has.
    Session::RatingsGiven = {1};
    BaseScreen::Instance()->SendAnalytics();
    Session::RatingsGiven = {3};
    BaseScreen::Instance()->SendAnalytics();
    // The test runs no frame between the two sends and this call, so neither result has been
    // waited for when the scene change is requested.
    platform::SceneManager::loadScene("FrameNoHand");
    // Two lines are needed: the quick reply alone would satisfy a count of 1 while the slow post
    // was still open.
    ASSERT_TRUE(waitForLog("Upload Analytics: Success", 2));
    EXPECT_EQ(served.load(), 2);
    EXPECT_EQ(sceneName(), "FrameNoHand");
}

namespace {

struct HostileEndpoint {
    const char* name;
    // Built when the request arrives, since the other server's URL is known only at run time. Just
    // the redirect case uses the argument.
    std::function<testsupport::ServerReply(const std::string& elsewhere)> reply;
    std::string error;  // the log line before "Upload Analytics: Fail"
};

class AnalyticsHostileEndpointTest : public AnalyticsUploadTest,
                                     public testing::WithParamInterface<HostileEndpoint> {};

}  // namespace

// The endpoint answers with a reply far over the cap, a gzip bomb, or a redirect to another
// server: the post fails with its reason in the log, and the other server sees nothing.
TEST_P(AnalyticsHostileEndpointTest, TheReplyIsRefusedAndNothingIsSentAgain) {
    // Declared before `endpoint`, whose handler refers to it, so that it is destroyed after it.
    testsupport::TestHttpServer elsewhere(
        [](const testsupport::ServerRequest&) { return testsupport::ServerReply(200, "ok"); });
    testsupport::TestHttpServer endpoint(
        [&](const testsupport::ServerRequest&) { return GetParam().reply(elsewhere.url("/analytics")); });
    Session::AnalyticsURL = endpoint.url("/analytics");
    BaseScreen::Instance()->SendAnalytics();
    ASSERT_TRUE(waitForLog("Upload Analytics: Fail"));
    EXPECT_TRUE(platform::Log::contains("Error: " + GetParam().error));
    EXPECT_LT(indexOf("Error: " + GetParam().error), indexOf("Upload Analytics: Fail"));
    // Exactly one request shows that the refused post is not retried, and zero at the other server
    // that the record did not travel on.
    EXPECT_EQ(endpoint.requests(), 1);
    EXPECT_EQ(elsewhere.requests(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, AnalyticsHostileEndpointTest,
    testing::Values(HostileEndpoint{"endless",
                                    [](const std::string&) {
                                        // 64 << 20 is 67,108,864 bytes, far beyond the 4096 the
                                        // client accepts.
                                        return testsupport::endlessReply(size_t(64) << 20);
                                    },
                                    "response larger than 4096 bytes"},
                    HostileEndpoint{"over_the_cap",
                                    [](const std::string&) {
                                        // 5000 bytes is 904 over the limit, so a modest excess
                                        // must be refused too.
                                        return testsupport::ServerReply(200, std::string(5000, 'x'));
                                    },
                                    "response larger than 4096 bytes"},
                    HostileEndpoint{"gzip_bomb",
                                    [](const std::string&) {
                                        // The expected reason names the encoding, not the size
                                        // limit: the header is enough for a refusal.
                                        return testsupport::ServerReply(200, testsupport::gzipBomb(64),
                                                                        {{"Content-Encoding", "gzip"}});
                                    },
                                    "compressed response refused (Content-Encoding \"gzip\")"},
                    HostileEndpoint{"redirect",
                                    [](const std::string& to) {
                                        // Status 307 asks the client to repeat the same method and
                                        // body at the new address, so following it would post the
                                        // record a second time.
                                        return testsupport::ServerReply(307, "", {{"Location", to}});
                                    },
                                    "HTTP 307: redirects are not followed"}),
    [](const auto& info) { return std::string(info.param.name); });
