/*
 * Gives the online tests a real hub in a child process, a second client to talk to it, and a
 * headless engine they step by hand. Each test starts from SetUp, which clears state left in
 * statics and points storage at a temporary folder; useServer then has to come before the service
 * authenticates. Client callbacks run only while something polls, so Peer loops on the HTTP layer
 * itself, while the fixture's waits run engine frames until a condition holds or real time runs
 * out.
 */
#include "online_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

// Handed to posix_spawn below so that the hub inherits the test's environment.
extern char** environ;

#include "model/app_data.h"
#include "model/session.h"
#include "platform/base/log.h"
#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "platform/i18n/localization.h"
#include "platform/io/device.h"
#include "platform/io/http.h"
#include "platform/io/preferences.h"
#include "platform/io/resources.h"
#include "platform/io/settings.h"
#include "platform/sdl/engine_start.h"
#include "platform/ui/input.h"
#include "platform/ui/widgets.h"
#include "screens/lobby/lobby_screen.h"
#include "services/audio_controller.h"
#include "services/online/nakama_service.h"

namespace {

// The screen of the scenes the lobby leads to, with the standard handlers only.
class OnlineStubScreen : public Brightfield::BaseScreen {
protected:
    void declare(platform::Fields& f) override {
        BaseScreen::declare(f);
        // An empty handler: going back from one of these stub scenes does nothing.
        f.handler("Back", [] {});
    }
};

}  // namespace

PLATFORM_SCREEN(OnlineStubScreen, "OnlineStubScreen");

namespace {
const std::string kContent = std::string(BF_TEST_FIXTURES) + "/frame_content";
const std::string kOnline = std::string(BF_ONLINE_FIXTURES);
}  // namespace

// Wall-clock time since the epoch, not a steady clock, because SetUp also installs it as the
// lobby's source of the current UTC time.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bf-online-XXXXXX").string();
    // mkdtemp writes the chosen name over the XXXXXX in place, so it needs a writable string of
    // our own. The path is stored only after it succeeded.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The overload with an error code does not throw on a file that cannot be removed, which
    // matters in a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TestHub::TestHub(const std::function<void(HubOptions&)>& configure) {
    // Must run before the argument list is built, or the changed options would not reach the hub's
    // command line.
    if (configure) configure(options_);
    // Port 0 lets the system pick a free port, so hubs of several tests can run side by side. The
    // hub prints the port it got.
    std::vector<std::string> args{BF_HUB_PROGRAM,
                                  "--listen",
                                  "127.0.0.1:0",
                                  "--data",
                                  (dir_.path() / "data").string(),
                                  "--modules",
                                  BF_HUB_MODULES,
                                  "--server-key",
                                  options_.serverKey,
                                  "--token-lifetime",
                                  std::to_string(options_.tokenLifetime),
                                  "--refresh-lifetime",
                                  std::to_string(options_.refreshLifetime),
                                  "--threads",
                                  "2"};
    // These pointers lead into the strings of args, so args must stay unchanged until the spawn is
    // done. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The hub's standard output goes into the pipe, where the line with the port is read; its
    // error output is thrown away.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end. While it stays open, the read below would never
    // see the end of the pipe if the hub died without printing anything.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start the hub");
    }
    // Set before the output is checked, so that stop() can end the process if the line is not the
    // expected one.
    pid_ = pid;
    // "listening on 127.0.0.1:PORT"
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    auto colon = line.rfind(':');
    if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) {
        // The destructor does not run for an object whose constructor throws, so the process has
        // to be ended here.
        stop();
        throw std::runtime_error("the hub did not start: " + line);
    }
    port_ = static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));
}

TestHub::~TestHub() { stop(); }

void TestHub::stop() {
    // Makes a second call harmless, as when a test stops the hub and the destructor follows. It
    // also keeps kill() from getting zero or a negative number, which would signal whole groups of
    // processes.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waits until the hub has ended and collects its exit status, so no zombie is left and callers
    // can rely on it being gone.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

Peer::Peer(uint16_t port, const std::string& deviceId, const std::string& serverKey) {
    platform::nakama::ClientConfig config;
    config.scheme = "http";
    config.host = "127.0.0.1";
    config.port = port;
    config.serverKey = serverKey;
    config.timeoutSeconds = 10;
    client_ = std::make_unique<platform::nakama::Client>(config);
    // The callbacks write to locals of this constructor, which is sound because the loop below
    // does not leave before one of them has run.
    bool done = false;
    client_->authenticateDevice(
        deviceId, true, std::nullopt, {},
        [&](const platform::nakama::Session& s) {
            userId_ = s.userId();
            done = true;
        },
        [&](const platform::nakama::Error&) { done = true; });
    while (!done) platform::Http::poll(5);
    // Only the success callback sets the id, so an empty one means that authentication failed.
    if (userId_.empty()) throw std::runtime_error("peer could not authenticate");
}

// Blocks until the call has ended. An error or a reply that is not valid JSON both come back as a
// null value, so callers cannot tell the two apart.
platform::Json Peer::call(const std::string& function, const platform::Json& payload) {
    bool done = false;
    platform::Json reply;
    client_->rpc(
        function, payload.dump(),
        [&](const std::string& text) {
            reply = platform::parseJson(text).value_or(platform::Json());
            done = true;
        },
        [&](const platform::nakama::Error&) { done = true; });
    while (!done) platform::Http::poll(5);
    return reply;
}

std::string Peer::send(const std::string& room, const std::string& recipient, const std::string& command,
                       const platform::Json& content) {
    // The sender is always the peer's own user id, as the service does for its own messages.
    platform::Json payload = {{"room_name", room},
                              {"recipient_id", recipient},
                              {"sender_id", userId_},
                              {"command", command},
                              {"content", content}};
    return platform::getString(call("send_hub_inbox", payload), "message_id");
}

platform::Json Peer::retrieve(const std::string& room) {
    return call("retrieve_hub_inbox", {{"room_name", room}, {"owner_id", userId_}});
}

void Peer::remove(const std::string& room, const std::vector<std::string>& ids) {
    call("delete_hub_inbox", {{"room_name", room}, {"message_ids", ids}});
}

void OnlineTest::SetUp() {
    platform::Log::setQuiet(true);
    auto& engine = platform::Engine::get();
    // The engine starts once per process and is shared by the tests that follow; the reset below
    // is what separates them.
    if (!engine.started()) {
        platform::EngineOptions o;
        o.headless = true;
        // Each frame advances game time by a sixtieth of a second however long it really took. The
        // waits below count real time instead.
        o.fixedStep = 1.0 / 60;
        ASSERT_TRUE(platform::startEngine(o));
    }
    engine.resetForTests();
    platform::Resources::setRoots({kOnline, kContent});
    platform::Resources::clearCache();
    Brightfield::AppData::SetContentDir(kContent);
    ASSERT_TRUE(platform::LocalizationManager::instance().load(kOnline + "/localization.csv"));
    platform::LocalizationManager::instance().setLanguage("en");
    Brightfield::Session::ResetAll();
    // A static, so a room name would otherwise carry over from the test before.
    Brightfield::NakamaService::RoomName.clear();
    Brightfield::LobbyScreen::UtcNowMs() = [] { return nowMs(); };
    // The data path comes before the reload, so that preferences are read from this test's own
    // folder.
    platform::Device::setDataPath(data_.path());
    platform::Preferences::reload();
    // The process id keeps test programs running at the same time from using the same device
    // account.
    platform::Device::setUniqueIdentifier("test-device-" + std::to_string(::getpid()));
    platform::Settings::setCurrent(platform::Settings{});
    // Cleared last, so that lines logged during the set-up cannot satisfy a test's search of the
    // log.
    platform::Log::clear();
}

void OnlineTest::TearDown() {
    platform::Engine::get().resetForTests();
    // Let cancelled transfers wind down before the servers of the test stop.
    platform::Http::poll();
}

void OnlineTest::useServer(uint16_t port, const std::string& serverKey, int inboxTimeout) {
    // Starts from default settings, so nothing from an earlier call stays in force.
    platform::Settings s;
    s.gameServer.protocol = "http";
    s.gameServer.host = "127.0.0.1";
    s.gameServer.port = port;
    s.gameServer.serverKey = serverKey;
    s.gameServer.inboxTimeout = inboxTimeout;
    platform::Settings::setCurrent(s);
}

// The caller owns the hub, because the process has to outlive this helper. A failed assertion
// returns only from here, so callers that go on should look at HasFatalFailure().
void OnlineTest::connectToNewHub(std::unique_ptr<TestHub>& hub) {
    hub = std::make_unique<TestHub>();
    useServer(hub->port());
    Brightfield::NakamaService::RegisterDevice();
    ASSERT_TRUE(runUntil([] { return Brightfield::NakamaService::IsConnected(); }));
}

void OnlineTest::frames(int n) { platform::Engine::get().runFrames(n); }

// The condition is tested before each frame, so one that already holds runs no frame at all. The
// short sleep gives the hub process and the network time to work.
bool OnlineTest::runUntil(const std::function<bool()>& pred, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more look after the deadline, as the last frame may have brought the result.
    return pred();
}

// The condition never holds, so the full time passes, with frames still running throughout.
void OnlineTest::runFor(double seconds) {
    runUntil([] { return false; }, seconds);
}

void OnlineTest::load(const std::string& scene) {
    ASSERT_TRUE(platform::SceneManager::loadSceneNow(scene)) << scene;
    frames(1);
}

std::string OnlineTest::sceneName() { return platform::SceneManager::activeSceneName(); }

bool OnlineTest::waitForScene(const std::string& scene, double seconds) {
    // The name alone is not enough: the scene may be active while a load of another one is still
    // waiting.
    return runUntil([&] { return sceneName() == scene && !platform::SceneManager::hasPendingLoad(); },
                    seconds);
}

void OnlineTest::tap(const std::string& path) {
    platform::GameObject* object = find(path);
    ASSERT_NE(object, nullptr) << path;
    // Worked out once, so the release lands on the same point even if the press moves the object.
    platform::Vec2 point = platform::centerOf(*object);
    platform::Input::queuePress(point);
    // Press and release go into separate frames, so the widget sees the button held for one frame
    // before it is let go.
    frames(1);
    platform::Input::queueRelease(point);
    frames(1);
}

platform::GameObject* OnlineTest::find(const std::string& path, bool includeInactive) {
    return platform::findObject(path, includeInactive);
}

std::string OnlineTest::labelText(const std::string& path) {
    // Inactive objects are included, so a hidden label can be read too. A missing path and an
    // object without a text both give an empty string.
    auto* object = find(path, true);
    auto* text = object ? object->getComponentInChildren<platform::Text>(true) : nullptr;
    return text ? text->text : std::string();
}

std::vector<std::string> OnlineTest::effects() {
    auto* controller = Brightfield::AudioController::Current();
    // Without a controller or its effects speaker the list is empty, the same as when no effect
    // was played.
    if (!controller || !controller->speakerSFX) return {};
    return controller->speakerSFX->oneShots();
}
