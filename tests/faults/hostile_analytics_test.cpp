// A hostile analytics endpoint against a real game process: a reply that does not end, a gzip
// bomb, and a redirect to another port. Every post of the visit fails with its reason in the
// log, the other port is never contacted, the game's memory stays bounded (its peak resident
// size, read from /proc while it plays), and the visit plays on to the share screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "../support/gzip_bomb.h"
#include "fault_harness.h"
#include "test_http_server.h"

using namespace faults;
using testsupport::ServerReply;

namespace {

// Far beyond any cap of the game, yet finite, so that a game that read it whole would not
// take the machine down with it.
constexpr size_t kHostileMebibytes = 1024;
// A visit's peak stays well under this; a game that took in a hostile reply goes far over.
constexpr long kPeakLimitKb = 400 * 1024;

struct HostileCase {
    const char* name;
    // The reply to every post; `other` is the address on the port that must see nothing.
    std::function<ServerReply(const std::string& other)> reply;
    std::string error;  // the game's log line for each failed post
};

const std::string& bomb() {
    static const std::string bytes = testsupport::gzipBomb(kHostileMebibytes);
    return bytes;
}

std::vector<HostileCase> hostileCases() {
    return {
        {"endless", [](const std::string&) { return testsupport::endlessReply(kHostileMebibytes << 20); },
         "Error: response larger than 4096 bytes"},
        {"gzip_bomb",
         [](const std::string&) {
             return ServerReply(200, bomb(),
                                {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}});
         },
         "Error: compressed response refused (Content-Encoding \"gzip\")"},
        {"redirect_to_another_port",
         [](const std::string& other) {
             return ServerReply(307, "", {{"Location", other}});
         },
         "Error: HTTP 307: redirects are not followed"},
    };
}

class HostileAnalytics : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileAnalytics, TheVisitGoesOnWithItsMemoryBoundedAndNothingSentElsewhere) {
    TempDir dir(std::string("hostile_analytics_") + GetParam().name);
    TestHub hub(dir.path() / "hub");
    const uint16_t port = hub.start(0);
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    SilentServer otherPort;
    const std::string other = "http://127.0.0.1:" + std::to_string(otherPort.port()) + "/analytics";
    testsupport::TestHttpServer endpoint(
        [&](const testsupport::ServerRequest&) { return GetParam().reply(other); });
    // A long analytics time-out: a post that waited for the other port would show.
    GameRun game(dir.path(),
                 visitScript("", "waitfor log Upload Analytics: \n" + toShareScript() +
                                     "tap Open\nexpect log Try Live Link\n"),
                 settingsText(port, base, endpoint.url("/analytics"), 5, "", 20));

    long peakKb = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
    while (game.running() && std::chrono::steady_clock::now() < deadline) {
        peakKb = std::max(peakKb, game.peakMemoryKb());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int code = game.wait(1);
    const std::string log = game.log();
    std::printf("[ figures ] %s: peak resident memory %ld KiB\n", GetParam().name, peakKb);
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb, kPeakLimitKb) << "the game's peak resident memory, KiB";
    EXPECT_EQ(otherPort.accepted(), 0);
    if (code != 0 || HasFailure()) dir.keep();
    ASSERT_EQ(code, 0) << log;
    EXPECT_TRUE(contains(log, GetParam().error)) << log;
    EXPECT_FALSE(contains(log, "Upload Analytics: Success")) << log;
    EXPECT_GE(endpoint.requests(), 2) << "the visit sends its record more than once";
}

INSTANTIATE_TEST_SUITE_P(Replies, HostileAnalytics, testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
