// An image host behind TLS whose certificate no trusted authority signed: the uploads are
// refused (logged), no picture reaches the host, and the visit goes on.
#include <gtest/gtest.h>

#include "fault_harness.h"
#include "test_http_server.h"
#include "test_tls.h"

using namespace faults;

TEST(UntrustedTls, TheUploadIsRefusedAndTheVisitGoesOn) {
    TempDir dir("tls");
    TestHub hub(dir.path() / "hub");
    const uint16_t port = hub.start(0);
    // The host's certificate comes from one authority; the game trusts only another.
    testsupport::TestCa hostCa = testsupport::makeTestCa({"DNS:localhost", "IP:127.0.0.1"});
    testsupport::TestCa trusted = testsupport::makeTestCa({"DNS:localhost", "IP:127.0.0.1"});
    const std::string caFile = testsupport::writeTempFile("faults_trusted_ca", trusted.caPem);
    testsupport::TestHttpServer host(
        [](const testsupport::ServerRequest&) {
            return testsupport::ServerReply(200, "<data><link>https://127.0.0.1/i/x.png</link></data>");
        },
        hostCa.server);
    const std::string analytics = "http://127.0.0.1:" + std::to_string(port) + "/analytics";
    GameRun game(dir.path(), visitScript("", "waitfor log Upload Analytics: Success\n"),
                 settingsText(port, host.url(""), analytics, 5, caFile));
    const int code = game.wait(40);
    const std::string log = game.log();
    std::filesystem::remove(caFile);
    if (code != 0) dir.keep();
    ASSERT_EQ(code, 0) << log;
    EXPECT_EQ(host.requests(), 0);
    EXPECT_TRUE(contains(log, "ImageUploader: ")) << log;
    EXPECT_TRUE(contains(log, "certificate")) << log;
    EXPECT_FALSE(contains(log, "Upload FaceSnap complete")) << log;
}
