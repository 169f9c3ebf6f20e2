// NakamaService's device authentication against a real hub on an ephemeral loopback port.
#include "game_fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "hub/hub.h"
#include "model/session.h"
#include "platform/io/device.h"
#include "platform/io/preferences.h"
#include "platform/io/settings.h"
#include "services/online/nakama_service.h"

using namespace Brightfield;
namespace fs = std::filesystem;

namespace {

// Gives each test a hub inside the test process and a game data folder of its own, both under one
// temporary directory. The client side advances only when a test runs frames, so a test starts an
// operation and then pumps frames with waitFor until its effect shows.
class DeviceAuthTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The process id and test name keep test processes running at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("bf_auth_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "game");
        brightfield::hub::Options options;
        options.port = 0;
        options.dataDir = (dir / "hub").string();
        options.serverKey = "testkey123";
        options.logSink = [](std::string_view) {};
        // Port 0 asks the system for a free port, and start returns the one it got. The device id
        // and the settings below are built from it, so the hub has to start first.
        port = hub.start(options);
        platform::Device::setDataPath(dir / "game");
        platform::Device::setUniqueIdentifier("device-" + std::to_string(port));
        // Reloaded only after the data path has moved, so that the stored values come from this
        // test's empty folder.
        platform::Preferences::reload();
        useServer(port, "testkey123");
        load("FrameNoHand");
    }
    void TearDown() override {
        GameTest::TearDown();
        // The hub is stopped before its data folder is deleted. Tests that stop the hub themselves
        // reach this as a second stop.
        hub.stop();
        fs::remove_all(dir);
    }
    static void useServer(int serverPort, const std::string& key) {
        platform::Settings s;
        s.gameServer.protocol = "http";
        s.gameServer.host = "127.0.0.1";
        s.gameServer.port = serverPort;
        s.gameServer.serverKey = key;
        platform::Settings::setCurrent(s);
    }
    static bool waitFor(const std::function<bool()>& done) {
        // Each round runs one frame and then sleeps a millisecond, giving the network real time;
        // the limit is 3000 rounds, so at least three seconds. A condition that already holds runs
        // no frame. It is evaluated again for the return value, so it must be free of side
        // effects.
        for (int i = 0; i < 3000 && !done(); ++i) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    static int count(const std::string& text) {
        int n = 0;
        // Counts matching lines, not occurrences: a line that holds the text twice adds one.
        for (const auto& line : platform::Log::lines())
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }
    std::string preferencesFile() const {
        // Reads the file itself, not the Preferences in memory, to show that a value was really
        // saved. A missing file gives an empty string.
        std::ifstream in(dir / "game" / "preferences.json");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    brightfield::hub::Hub hub;
    fs::path dir;
    uint16_t port = 0;
};

}  // namespace

TEST_F(DeviceAuthTest, FirstRunCreatesTheAccountAndStoresTheDeviceId) {
    EXPECT_FALSE(NakamaService::IsConnected());
    EXPECT_EQ(NakamaService::ID(), "");
    std::vector<std::string> connected;
    NakamaService::OnConnected().add([&](const std::string& id) { connected.push_back(id); });
    NakamaService::RegisterDevice();
    // Stored and saved before the server answers.
    EXPECT_EQ(platform::Preferences::getString("nakama.deviceid"), "device-" + std::to_string(port));
    EXPECT_NE(preferencesFile().find("device-" + std::to_string(port)), std::string::npos);
    // No frame has run since RegisterDevice, so the connection is not expected yet.
    EXPECT_FALSE(NakamaService::IsConnected());
    ASSERT_TRUE(waitFor([] { return NakamaService::IsConnected(); }));
    std::string id = NakamaService::ID();
    EXPECT_FALSE(id.empty());
    EXPECT_TRUE(platform::Log::contains("New user: True, " + id));
    EXPECT_TRUE(platform::Log::contains("Register Request Succeed"));
    // Comparing the whole list checks both the id passed and that the listener ran exactly once.
    EXPECT_EQ(connected, std::vector<std::string>{id});
    // No line carries a token (JWTs start with the Base64 of '{"alg').
    for (const auto& line : platform::Log::lines()) EXPECT_EQ(line.find("eyJ"), std::string::npos) << line;
    EXPECT_EQ(platform::findObject("NakamaService")->getComponent<NakamaService>() != nullptr, true);
    EXPECT_TRUE(platform::findObject("NakamaService")->persistent());
}

TEST_F(DeviceAuthTest, StoredIdIsReusedWhenTheDeviceIdChanges) {
    // Stored before registering, so the id differs from the platform id that SetUp assigned.
    platform::Preferences::setString("nakama.deviceid", "kept-device-id");
    NakamaService::RegisterDevice();
    ASSERT_TRUE(waitFor([] { return NakamaService::IsConnected(); }));
    std::string first = NakamaService::ID();
    EXPECT_TRUE(platform::Log::contains("New user: True, " + first));
    // A later run: a new service, another platform id, the same stored id.
    platform::Engine::get().resetForTests();
    platform::Device::setUniqueIdentifier("some-other-device");
    // The hub and the stored preferences carry on into the second run; only the engine, the
    // platform id and the log start afresh. Clearing the log leaves just the second run's lines
    // for the check below.
    platform::Log::clear();
    load("FrameNoHand");
    NakamaService::RegisterDevice();
    ASSERT_TRUE(waitFor([] { return NakamaService::IsConnected(); }));
    EXPECT_EQ(NakamaService::ID(), first);
    // The same hub must recognize the account, which shows that the stored id was sent and not the
    // new platform id.
    EXPECT_TRUE(platform::Log::contains("New user: False, " + first));
    EXPECT_EQ(platform::Preferences::getString("nakama.deviceid"), "kept-device-id");
}

TEST_F(DeviceAuthTest, EmptyStoredIdCountsAsMissing) {
    // The key exists here but holds no text, unlike on a first run; registering has to replace it
    // with the platform id.
    platform::Preferences::setString("nakama.deviceid", "");
    NakamaService::RegisterDevice();
    EXPECT_EQ(platform::Preferences::getString("nakama.deviceid"), "device-" + std::to_string(port));
    ASSERT_TRUE(waitFor([] { return NakamaService::IsConnected(); }));
}

TEST_F(DeviceAuthTest, SecondRegistrationAuthenticatesAgain) {
    int raised = 0;
    NakamaService::RegisterDevice();
    ASSERT_TRUE(waitFor([] { return NakamaService::IsConnected(); }));
    // Added after the first authentication: not called for it.
    NakamaService::OnConnected().add([&](const std::string&) { ++raised; });
    // A few extra frames would expose a late call for the first authentication.
    frames(5);
    EXPECT_EQ(raised, 0);
    std::string id = NakamaService::ID();
    NakamaService::RegisterDevice();
    EXPECT_TRUE(NakamaService::IsConnected());  // stays true meanwhile
    // IsConnected is already true and cannot signal the second authentication, so the wait is for
    // a second success line.
    ASSERT_TRUE(waitFor([] { return count("Register Request Succeed") == 2; }));
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(NakamaService::ID(), id);
}

TEST_F(DeviceAuthTest, RefusedKeyLeavesTheServiceUnconnected) {
    // Replaces the settings made in SetUp after the scene has loaded but before registration, so
    // the key used must be the one current by then.
    useServer(port, "wrongkey99");
    NakamaService::RegisterDevice();
    ASSERT_TRUE(waitFor([] { return platform::Log::contains("Device authentication failed"); }));
    // More frames after the failure would reveal a connection that still came through.
    frames(10);
    EXPECT_FALSE(NakamaService::IsConnected());
    EXPECT_EQ(NakamaService::ID(), "");
    EXPECT_FALSE(platform::Log::contains("Register Request"));
    EXPECT_FALSE(platform::Log::contains("wrongkey99"));
}

TEST_F(DeviceAuthTest, UnreachableServerOnlyLogs) {
    // With the hub gone nothing answers on the port, so the request fails without a server reply.
    hub.stop();
    NakamaService::RegisterDevice();
    ASSERT_TRUE(waitFor([] { return platform::Log::contains("Device authentication failed"); }));
    EXPECT_FALSE(NakamaService::IsConnected());
}

TEST_F(DeviceAuthTest, SplashRegistersOnItsFirstFrameAndPlayWaitsForTheConnection) {
    // Set before the scene loads, because the session's language is checked straight after
    // loading.
    setLanguage("ar");
    load("Splash");
    EXPECT_EQ(Session::ActiveLanguage, "ar");
    EXPECT_FALSE(Session::UserID.empty());
    frames(1);  // the first frame update starts the registration
    EXPECT_EQ(platform::Preferences::getString("nakama.deviceid"), "device-" + std::to_string(port));
    // Tapped before the connection exists and not again: the single tap must be remembered and
    // lead to the Language scene once connected.
    tap("Canvas/Play");
    EXPECT_FALSE(find("Canvas/Play/Prompt", true)->activeSelf());
    EXPECT_TRUE(waitFor([] { return sceneName() == "Language"; }));
    EXPECT_TRUE(NakamaService::IsConnected());
    // Once per run: the next splash frames do not register again.
    EXPECT_EQ(count("Register Request Succeed"), 1);
}

TEST_F(DeviceAuthTest, SplashWaitsWhileTheServerIsAway) {
    hub.stop();
    load("Splash");
    tap("Canvas/Play");
    ASSERT_TRUE(waitFor([] { return platform::Log::contains("Device authentication failed"); }));
    // Runs well past the failure to show that the earlier tap does not leave the splash without a
    // connection.
    frames(120);
    EXPECT_EQ(sceneName(), "Splash");
    // The spinner turns on.
    float z = find("Canvas/Loading")->rect().localEulerAngles.z;
    frames(10);
    // Ten frames turn the spinner by 60 degrees, six a frame on average, in the negative
    // direction.
    EXPECT_NEAR(find("Canvas/Loading")->rect().localEulerAngles.z, z - 60, 0.01f);
}

TEST_F(DeviceAuthTest, TwoServicesInASceneAreReportedAndTheFirstIsUsed) {
    auto& first = platform::createObject("FirstNakama");
    first.addComponent<NakamaService>();
    platform::createObject("SecondNakama").addComponent<NakamaService>();
    EXPECT_FALSE(NakamaService::IsConnected());
    EXPECT_TRUE(platform::Log::contains("Multiple instance of nakama service is not allowed!"));
    EXPECT_TRUE(platform::Log::contains("Take the first recognized nakama service!"));
    EXPECT_TRUE(first.persistent());
    NakamaService::RegisterDevice();
    ASSERT_TRUE(waitFor([] { return NakamaService::IsConnected(); }));
    // Finding the key from the settings on the first object's component shows that this is the
    // instance the static calls configured.
    EXPECT_EQ(platform::findObject("FirstNakama")->getComponent<NakamaService>()->serverKey, "testkey123");
}
