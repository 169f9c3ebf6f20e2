// The hub inside the game: where it serves (the [game_server] port unless [hub] listen is set)
// and the warning it gives a kiosk whose image links only this machine could open.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/embedded_hub.h"
#include "platform/base/log.h"
#include "platform/io/device.h"

namespace fs = std::filesystem;
using platform::Settings;

namespace {

// A loopback port nothing listens on (bound and released at once).
int freePort() {
    // The port in the zeroed address stays 0, so bind lets the system pick a free one and
    // getsockname reads back which.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Stays 0 when bind or getsockname fails, so a caller can tell that it got no port.
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    // The socket has to go before the number is used, because the hub binds the same port itself.
    close(fd);
    return port;
}

class EmbeddedHubTest : public ::testing::Test {
protected:
    // The log is emptied before each test because the tests search it for messages, and one left
    // by an earlier test would match too.
    void SetUp() override {
        platform::Log::setQuiet(true);
        platform::Log::clear();
        // The process id keeps test processes that run side by side out of each other's folder.
        dir = fs::temp_directory_path() / ("bf_embedded_hub_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        platform::Device::setDataPath(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

}  // namespace

TEST_F(EmbeddedHubTest, ServesWhereTheSettingsSay) {
    struct Case {
        std::string listen;
        int gameServerPort;
        bool readable;
        std::string address;
        int port;
    };
    // An empty listen text gives loopback with the game server's port. A filled one decides both
    // parts: the third row yields 7350 although the game server has 9000. IPv6 brackets are
    // stripped, and a missing port, a port that is no number or one above 65535 gives no address.
    const Case cases[] = {
        {"", 7351, true, "127.0.0.1", 7351},
        {"0.0.0.0:7400", 7351, true, "0.0.0.0", 7400},
        {"192.168.1.20:7350", 9000, true, "192.168.1.20", 7350},
        {"[::1]:7352", 7350, true, "::1", 7352},
        {"localhost", 7350, false, "", 0},
        {"127.0.0.1:port", 7350, false, "", 0},
        {"127.0.0.1:70000", 7350, false, "", 0},
    };
    for (const Case& c : cases) {
        Settings s;
        s.hub.listen = c.listen;
        s.gameServer.port = c.gameServerPort;
        auto address = app::embeddedHubAddress(s);
        ASSERT_EQ(address.has_value(), c.readable) << c.listen;
        if (!address) continue;
        EXPECT_EQ(address->address, c.address) << c.listen;
        EXPECT_EQ(address->port, c.port) << c.listen;
    }
    // The log is not cleared between rows, so the message from the "localhost" row can still be
    // found after the loop.
    EXPECT_TRUE(platform::Log::contains("cannot read the listen address \"localhost\""));
}

TEST_F(EmbeddedHubTest, FollowsTheGameServerPortAndWarnsAKioskOfLoopbackLinks) {
    Settings s;
    s.gameServer.port = freePort();
    ASSERT_GT(s.gameServer.port, 0);
    s.kiosk.enabled = true;
    auto hub = app::startEmbeddedHub(s);
    // A null hub skips the test only when the log says the build has none; a null for another
    // reason fails at the next assertion.
    if (!hub && platform::Log::contains("not part of this build")) GTEST_SKIP() << "no embedded hub here";
    ASSERT_TRUE(hub);
    EXPECT_EQ(hub->port(), s.gameServer.port);
    EXPECT_TRUE(app::serverAnswers("127.0.0.1", s.gameServer.port, 1000));
    EXPECT_EQ(hub->publicUrl(), "http://127.0.0.1:" + std::to_string(s.gameServer.port));
    // Asserted rather than expected, because the next line indexes the first warning.
    ASSERT_EQ(hub->warnings().size(), 1u);
    EXPECT_NE(hub->warnings()[0].find("WARNING"), std::string::npos);
    EXPECT_TRUE(platform::Log::contains("phones and other tablets cannot open"));
}

TEST_F(EmbeddedHubTest, AConfiguredPublicUrlNamesTheLinksWithoutAWarning) {
    Settings s;
    s.gameServer.port = freePort();
    s.kiosk.enabled = true;
    // The slash at the end is deliberate: publicUrl() must come back without it, so that paths can
    // be appended.
    s.hub.publicUrl = "http://192.0.2.7:" + std::to_string(s.gameServer.port) + "/";
    auto hub = app::startEmbeddedHub(s);
    if (!hub && platform::Log::contains("not part of this build")) GTEST_SKIP() << "no embedded hub here";
    ASSERT_TRUE(hub);
    EXPECT_EQ(hub->publicUrl(), "http://192.0.2.7:" + std::to_string(s.gameServer.port));
    EXPECT_TRUE(hub->warnings().empty());
}
