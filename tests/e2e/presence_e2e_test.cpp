// End-to-end presence in the lobby: real game processes (a window on SDL's dummy video driver,
// so their clocks follow the wall clock) against a hub on an ephemeral loopback port, and
// the test speaking to the same hub as other players' accounts would. What the games list,
// log and leave behind in the room is checked:
// - a player who leaves the lobby while its "Info" send is still unanswered (a loopback proxy
//   holds the hub's replies to that send) leaves no "Info" behind, and a second game waiting
//   in the lobby never lists it;
// - an "Accept" from a listed player this game never invited starts nothing;
// - an "Info" dated a minute back is not listed, and a player who stops refreshing its "Info"
//   leaves the list.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "../support/child_process.h"
#include "fault_harness.h"
#include "hub/client/client.h"
#include "hub/hub.h"
#include "hub/storage/database.h"
#include "hub/storage/objects.h"

namespace fs = std::filesystem;
namespace client = brightfield::hub::client;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

using faults::readText;

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

int64_t unixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A loopback TCP proxy in front of the hub. A request that sends an "Info" reaches the hub
// only after `delay` (a slow network or a busy server), and with it its reply; everything
// else passes at once.
class SlowInfoProxy {
public:
    SlowInfoProxy(uint16_t target, std::chrono::milliseconds delay) : target_(target), delay_(delay) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 16) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("proxy: cannot listen");
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~SlowInfoProxy() {
        stop_ = true;
        if (acceptor_.joinable()) acceptor_.join();
        std::lock_guard lock(mutex_);
        for (auto& t : connections_)
            if (t.joinable()) t.join();
        ::close(listen_);
    }
    uint16_t port() const { return port_; }
    int heldRequests() const { return held_; }

private:
    void acceptLoop() {
        pollfd p{listen_, POLLIN, 0};
        while (!stop_) {
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard lock(mutex_);
            connections_.emplace_back([this, fd] { relay(fd); });
        }
    }

    void relay(int clientFd) {
        int hubFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(target_);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(hubFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(hubFd);
            ::close(clientFd);
            return;
        }
        std::string toHub;  // bytes of the client not passed on yet
        Clock::time_point releaseAt{};
        char buffer[16384];
        pollfd fds[2] = {{clientFd, POLLIN, 0}, {hubFd, POLLIN, 0}};
        while (!stop_) {
            if (!toHub.empty() && Clock::now() >= releaseAt) {
                if (::send(hubFd, toHub.data(), toHub.size(), MSG_NOSIGNAL) < 0) break;
                toHub.clear();
            }
            if (::poll(fds, 2, 20) < 0) break;
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t n = ::read(clientFd, buffer, sizeof buffer);
                if (n <= 0) break;
                const std::string chunk(buffer, static_cast<size_t>(n));
                // The function is in the request line, the command in the string-wrapped body;
                // the game's requests are small enough to come in one piece.
                if (toHub.empty() && chunk.find("send_hub_inbox") != std::string::npos &&
                    chunk.find("Info") != std::string::npos) {
                    releaseAt = Clock::now() + delay_;
                    ++held_;
                }
                toHub += chunk;
            }
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t n = ::read(hubFd, buffer, sizeof buffer);
                if (n <= 0) break;
                if (::send(clientFd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) < 0) break;
            }
        }
        ::close(hubFd);
        ::close(clientFd);
    }

    uint16_t target_;
    std::chrono::milliseconds delay_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> held_{0};
    std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

// Another player's account, speaking to the hub as the game does.
class Account {
public:
    Account(uint16_t port, const std::string& deviceId) : http_("127.0.0.1", port) {
        auto reply =
            http_.request("POST", "/v2/account/authenticate/device?create=true",
                          Json{{"id", deviceId}}.dump(), {{"Authorization", client::basicAuth(kKey)}});
        auto session = client::sessionFromReply(reply);
        if (session) session_ = *session;
    }
    const std::string& id() const { return session_.userId; }

    Json call(const std::string& function, const Json& payload) {
        auto reply = http_.request("POST", "/v2/rpc/" + function + "?unwrap", payload.dump(),
                                   {{"Authorization", "Bearer " + session_.token}});
        Json parsed = Json::parse(reply.body, nullptr, false);
        return reply.status == 200 && parsed.is_object() ? parsed : Json();
    }
    std::string send(const std::string& room, const std::string& to, const std::string& command,
                     const Json& content) {
        Json reply = call("send_hub_inbox", {{"room_name", room},
                                             {"recipient_id", to},
                                             {"sender_id", id()},
                                             {"command", command},
                                             {"content", content}});
        return reply.is_object() && reply["message_id"].is_string() ? reply["message_id"].get<std::string>()
                                                                    : "";
    }
    Json retrieve(const std::string& room) {
        Json reply = call("retrieve_hub_inbox", {{"room_name", room}, {"owner_id", id()}});
        return reply.is_object() && reply["content"].is_object() ? reply["content"] : Json::object();
    }

    static constexpr const char* kKey = "presencekey1";

private:
    client::HttpClient http_;
    client::Session session_;
};

// A valid player record, as a game announces it.
Json record() {
    return {{"BodyIndex", 1}, {"FaceIndex", 0},          {"FaceSnapUrl", ""}, {"FlagIndex", 1},
            {"HairIndex", 1}, {"SkinColor", "8D5432FF"}, {"SportIndex", 1}};
}

// The room of the catalogue's first story (the lobby's "Story0").
std::string firstStoryRoom() {
    Json catalogue = Json::parse(readText(fs::path(BF_CONTENT_SOURCE) / "catalogue.json"), nullptr, false);
    if (!catalogue.is_object() || !catalogue["scenarios"].is_array() || catalogue["scenarios"].empty())
        return {};
    const Json& first = catalogue["scenarios"][0];
    return first.value("scenario", std::string());
}

// The visit from the splash to the lobby of the first story, online there.
std::string toLobby() { return faults::lobbyScript() + "waitfor log [Nakama] Send info!\n"; }

class Presence : public ::testing::Test {
protected:
    struct Game {
        fs::path dir;
        std::string deviceId;
        testsupport::ChildProcess process;
        std::string log() const { return readText(dir / "game.log"); }
        bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
        std::string output() const { return readText(dir / "output.txt"); }
    };

    void SetUp() override {
        dir = fs::temp_directory_path() / ("bf_presence_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        brightfield::hub::Options options;
        options.port = 0;
        options.dataDir = (dir / "hub").string();
        options.modulesDir = BF_HUB_MODULES;
        options.serverKey = Account::kKey;
        options.logSink = [](std::string_view) {};
        port = hub.start(options);
        room = firstStoryRoom();
        ASSERT_FALSE(room.empty());
    }
    void TearDown() override {
        hub.stop();
        // Kept for a look at the screenshots when asked (BF_E2E_KEEP) or when something failed.
        if (!HasFailure() && !std::getenv("BF_E2E_KEEP")) fs::remove_all(dir);
        else std::printf("presence files kept in %s\n", dir.c_str());
    }

    // Starts a game on `script` whose game server is at `gameServerPort` (the hub or a proxy).
    void start(Game& game, const std::string& name, const std::string& script, uint16_t gameServerPort) {
        game.dir = dir / name;
        game.deviceId = "presence-" + name + "-" + std::to_string(::getpid());
        fs::create_directories(game.dir / "data");
        std::ofstream(game.dir / "script.txt") << script;
        std::ofstream(game.dir / "settings.toml")
            << "[game_server]\nprotocol = \"http\"\nhost = \"127.0.0.1\"\nport = " << gameServerPort
            << "\nserver_key = \"" << Account::kKey << "\"\ninbox_timeout = 20\n"
            << "[image_host]\nbase_url = \"http://127.0.0.1:" << port << "\"\n"
            << "[analytics]\nurl = \"http://127.0.0.1:" << port << "/analytics\"\n"
            << "[hub]\nembedded = false\n";
        ASSERT_TRUE(game.process.start(
            {BF_GAME_PROGRAM, "--script", (game.dir / "script.txt").string(), "--settings",
             (game.dir / "settings.toml").string(), "--data-dir", (game.dir / "data").string(), "--device-id",
             game.deviceId, "--camera", "synthetic", "--shots", (game.dir / "shots").string(), "--log",
             (game.dir / "game.log").string(), "--seconds", "300"},
            testsupport::headlessGameEnvironment(), game.dir, game.dir / "output.txt"));
    }

    static bool waitForLog(Game& game, const std::string& text, double seconds) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
        while (Clock::now() < deadline) {
            if (game.logged(text)) return true;
            if (!game.process.running()) return game.logged(text);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The "Info" messages of the room sent by `userId`.
    std::vector<std::string> infosOf(Account& reader, const std::string& userId) {
        std::vector<std::string> ids;
        const Json listed = reader.retrieve(room);
        for (auto& [id, message] : listed.items())
            if (message.value("command", "") == "Info" && message.value("sender_id", "") == userId)
                ids.push_back(id);
        return ids;
    }

    brightfield::hub::Hub hub;
    uint16_t port = 0;
    fs::path dir;
    std::string room;
};

TEST_F(Presence, APlayerWhoLeavesWithItsInfoInFlightLeavesNoEntryBehind) {
    // B waits in the lobby the whole time and would list any "Info" of A it reads.
    Game b;
    start(b, "b", toLobby() + "wait 200s\n", port);
    ASSERT_TRUE(waitForLog(b, "[Nakama] Send info!", 150)) << b.output();

    // A's game server is the proxy: its "Info" send reaches the hub 6 s late, when A has
    // already left the lobby for the story alone.
    SlowInfoProxy proxy(port, std::chrono::milliseconds(6000));
    Game a;
    start(a, "a",
          toLobby() +
              "tap PlayOffline\n"
              "waitfor scene Dialogue\n"
              "waitfor log was stored after the player left the room; deleted\n"
              "waitfor log HUB Message Deleted\n",
          proxy.port());
    EXPECT_EQ(a.process.wait(200), 0) << a.output();
    EXPECT_GE(proxy.heldRequests(), 1);
    EXPECT_FALSE(a.logged("could not be deleted")) << a.log();

    // Nothing of A stays in the room.
    Account reader(port, "presence-reader-" + std::to_string(::getpid()));
    Account asA(port, a.deviceId);  // the same device: A's account
    ASSERT_FALSE(asA.id().empty());
    EXPECT_TRUE(infosOf(reader, asA.id()).empty());
    // B, polling every 5 s, does not list A: its "Info" lived only the moment between being
    // stored and A's deletion (should a poll of B fall into it, the entry goes once A's
    // "Info" is older than three polls, as for a tablet that died).
    std::this_thread::sleep_for(std::chrono::seconds(20));
    EXPECT_TRUE(b.process.running()) << b.output();
    const std::string bLog = b.log();
    EXPECT_EQ(countOf(bLog, "Generate Partner"),
              countOf(bLog, "Lobby: player " + asA.id() + " stopped refreshing"))
        << bLog;
    EXPECT_TRUE(infosOf(reader, asA.id()).empty());
}

TEST_F(Presence, AnAcceptanceFromAListedPlayerNeverInvitedStartsNothing) {
    Game c;
    start(c, "c",
          toLobby() +
              "waitfor Partner0 60\n"
              "waitfor log passed over: this lobby is not waiting for that player's answer\n"
              "wait 6s\n"
              "expect scene Lobby\n"
              "shot lobby.png\n",
          port);
    ASSERT_TRUE(waitForLog(c, "[Nakama] Send info!", 150)) << c.output();
    Account stranger(port, "presence-stranger-" + std::to_string(::getpid()));
    Account asC(port, c.deviceId);  // the same device: C's account
    ASSERT_FALSE(stranger.id().empty());
    ASSERT_FALSE(asC.id().empty());
    // The other player announces itself as a lobby would, and C lists it.
    ASSERT_FALSE(stranger.send(room, "Any", "Info", record()).empty());
    ASSERT_TRUE(waitForLog(c, "Generate Partner", 30)) << c.log();
    // Freshly announced again, it accepts an invitation C never sent.
    ASSERT_FALSE(stranger.send(room, "Any", "Info", record()).empty());
    const std::string accept = stranger.send(room, asC.id(), "Accept", Json::object());
    ASSERT_FALSE(accept.empty());
    EXPECT_EQ(c.process.wait(120), 0) << c.output();
    EXPECT_TRUE(c.logged("[Nakama] Acceptance " + accept + " from " + stranger.id() +
                         " passed over: this lobby is not waiting for that player's answer"))
        << c.log();
    EXPECT_FALSE(c.logged("[Nakama] Send role!"));
    EXPECT_FALSE(c.logged("Go to Dialogue as"));
    EXPECT_TRUE(fs::exists(c.dir / "lobby.png"));
    // C answered nothing: no "Role" came to the other player.
    const Json listed = stranger.retrieve(room);
    for (auto& [id, message] : listed.items()) EXPECT_NE(message.value("command", ""), "Role") << id;
}

TEST_F(Presence, AnOldInfoIsNotListedAndAPlayerWhoStopsRefreshingLeavesTheList) {
    // An "Info" from a minute ago, as a tablet that died then left it in the room.
    {
        brightfield::hub::Database db((dir / "hub" / "hub.sqlite").string());
        brightfield::hub::StorageStore store(db);
        Json value = {{"command", "Info"},
                      {"sender_id", "gone-tablet"},
                      {"recipient_id", "Any"},
                      {"content", record()}};
        store.write({{"hub_inbox." + room, std::to_string(unixMs() - 60000),
                      std::string(brightfield::hub::kSystemUserId), value.dump(), std::nullopt, 0, 0}});
    }
    Game d;
    start(d, "d",
          toLobby() +
              "waitfor log from gone-tablet passed over:\n"
              "waitfor Partner0 60\n"
              "shot listed.png\n"
              "waitfor log stopped refreshing its info; removed from the list\n"
              "wait 1s\n"
              "shot gone.png\n",
          port);
    ASSERT_TRUE(waitForLog(d, "[Nakama] Send info!", 150)) << d.output();
    // A live player announces itself once and then stops: its tablet died.
    Account live(port, "presence-live-" + std::to_string(::getpid()));
    ASSERT_FALSE(live.send(room, "Any", "Info", record()).empty());
    EXPECT_EQ(d.process.wait(150), 0) << d.output();
    const std::string log = d.log();
    EXPECT_EQ(countOf(log, "Generate Partner"), 1u) << log;  // the live player only
    EXPECT_TRUE(
        d.logged("Lobby: player " + live.id() + " stopped refreshing its info; removed from the list"))
        << log;
    EXPECT_FALSE(d.logged("Lobby: player gone-tablet"));
}

}  // namespace
