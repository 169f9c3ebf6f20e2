// The REST client against a hostile game server behind TLS: a redirect to another server, a
// reply that never ends and a gzip bomb each fail the call with a clear error, nothing is
// sent anywhere else, and the body read stays under the client's cap.
#include "platform/nakama/client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "../support/gzip_bomb.h"
#include "platform/io/http.h"
#include "pump.h"
#include "test_http_server.h"
#include "test_tls.h"

using namespace platform::nakama;
using testsupport::ServerReply;
using testsupport::ServerRequest;
using testsupport::TestHttpServer;

namespace {

// One hostile reply and the error it must cause. The reply is built per request because it may
// need the second server's URL, known only at run time.
struct HostileCase {
    const char* name;
    std::function<ServerReply(const std::string& elsewhere)> reply;
    Error::Kind kind;
    int httpStatus;
    std::string message;  // a part of the error's message
};

std::vector<HostileCase> hostileCases() {
    return {
        {"redirect",
         [](const std::string& to) {
             // 307 keeps the method and body, so a client that followed it would repeat its
             // authentication request at the other server.
             return ServerReply(307, "", {{"Location", to}});
         },
         Error::Kind::Server, 307, ""},
        {"endless", [](const std::string&) { return testsupport::endlessReply(size_t(64) << 20); },
         Error::Kind::Network, 0, "response larger than 4194304 bytes"},
        {"gzip_bomb",
         [](const std::string&) {
             // The expected error is about the compression itself, not about the size after
             // unpacking.
             return ServerReply(200, testsupport::gzipBomb(64),
                                {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}});
         },
         Error::Kind::Network, 0, "compressed response refused"},
    };
}

class HostileGameServer : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileGameServer, EachCallFailsClearlyAndNothingGoesElsewhere) {
    const testsupport::TestCa ca = testsupport::makeTestCa({"IP:127.0.0.1"});
    const std::string caFile = testsupport::writeTempFile("bf_nakama_ca", ca.caPem);
    // Uses the same certificate as the main server, so a followed redirect would pass the TLS
    // handshake and be counted. Declared first because the other server's handler refers to it and
    // must be gone before it is destroyed.
    TestHttpServer elsewhere([](const ServerRequest&) { return ServerReply(200, "{}"); }, ca.server);
    TestHttpServer server([&](const ServerRequest& r) { return GetParam().reply(elsewhere.url(r.target)); },
                          ca.server);
    ClientConfig config;
    config.scheme = "https";
    config.port = server.port();
    config.serverKey = "defaultkey";
    config.caFile = caFile;
    Client client(config);
    // Starts a call with a success callback and an error callback; the call must fail.
    using Start = std::function<void(std::function<void()>, ErrorCallback)>;
    // A failed ASSERT in here leaves only this lambda, so the second call and the file removal
    // below still run.
    auto expectFailure = [&](const char* call, const Start& start) {
        SCOPED_TRACE(call);
        std::optional<Error> error;
        bool done = false;
        start([&] { done = true; },
              [&](const Error& e) {
                  error = e;
                  done = true;
              });
        fake::pumpUntil({[] { platform::Http::poll(); }}, [&] { return done; });
        // Either callback ends the wait; an empty error means the success callback ran or none
        // did.
        ASSERT_TRUE(error) << "the call did not fail";
        EXPECT_EQ(error->kind, GetParam().kind) << describe(*error);
        EXPECT_EQ(error->httpStatus, GetParam().httpStatus) << describe(*error);
        EXPECT_NE(describe(*error).find(GetParam().message), std::string::npos) << describe(*error);
    };
    expectFailure("device authentication", [&](std::function<void()> ok, ErrorCallback onError) {
        client.authenticateDevice(
            "device-0123456789", true, std::nullopt, {}, [ok](const Session&) { ok(); }, std::move(onError));
    });
    // Authentication has failed by now, so this also shows that a health check reaches the server
    // without a session.
    expectFailure("health check", [&](std::function<void()> ok, ErrorCallback onError) {
        client.healthcheck(std::move(ok), std::move(onError));
    });
    // One request per call: none of these failures is retried.
    EXPECT_EQ(server.requests(), 2);
    EXPECT_EQ(elsewhere.requests(), 0);
    EXPECT_EQ(client.session(), nullptr);
    std::filesystem::remove(caFile);
}

// The case name becomes the end of the test name, where GoogleTest accepts only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Replies, HostileGameServer, testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
