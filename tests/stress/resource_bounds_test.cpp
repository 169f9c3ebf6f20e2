// The hostile player against the hub program's resources: picture bombs, replies never read,
// silent connections beyond the descriptor limit, too many realtime sockets and rooms, a socket
// kept past its session, a reader too slow for a flooded room. Each case measures the hub
// process from /proc where memory or CPU time is the point, and ends by checking that the hub
// still serves another player.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "../support/process_stats.h"
#include "fault_harness.h"
#include "hostile/hostile.h"
#include "hostile/resource_attacks.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using hostile::Json;

constexpr long kMiB = 1024;  // in the kB of /proc

// A hub program on a free port with these [hub] and [image_host] settings.
struct Hub {
    faults::TempDir dir;
    uint16_t port = faults::freePort();
    std::unique_ptr<faults::HubProcess> process;
    hostile::Address address;

    Hub(const std::string& name, const std::string& settings, std::vector<std::string> launcher = {},
        std::vector<std::string> args = {})
        : dir(name) {
        const fs::path file = dir.path() / "settings.toml";
        std::ofstream(file) << settings;
        args.insert(args.begin(), {"--settings", file.string()});
        process = std::make_unique<faults::HubProcess>(dir.path() / "hub", args, std::move(launcher));
        address.port = port;
        address.serverKey = "faultkey123";
    }
    // Started, and its resident memory at rest printed beside the case's figures.
    bool start() {
        if (!process->start(port)) return false;
        const auto idle = stats();
        std::printf("hub at rest: VmRSS %.1f MiB, VmHWM %.1f MiB\n", idle.rssKb / 1024.0,
                    idle.peakKb / 1024.0);
        return true;
    }
    testsupport::ProcessStats stats() const { return testsupport::processStats(process->pid()); }
};

// Another player still gets through: it authenticates, sends to a room and reads it back.
void anotherPlayerIsServed(const hostile::Address& address) {
    hostile::Peer player(address, "bystander-device-" + std::to_string(::getpid()));
    ASSERT_TRUE(player.authenticate()) << "another player cannot authenticate";
    const std::string id = player.send("bystanders", "Any", "Info");
    ASSERT_FALSE(id.empty()) << "another player cannot send";
    EXPECT_TRUE(player.retrieve("bystanders").contains(id)) << "another player cannot read its room";
}

// GET /healthcheck on a new connection, waiting up to `timeout` for the answer.
bool answersHealthCheck(const hostile::Address& address, std::chrono::milliseconds timeout) {
    std::string reply = hostile::rawExchange(
        address, "GET /healthcheck HTTP/1.1\r\nHost: hub\r\nConnection: close\r\n\r\n", timeout);
    return reply.rfind("HTTP/1.1 200", 0) == 0;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

TEST(ResourceBounds, PictureBombsAreRefusedBeforeDecoding) {
    Hub hub("bounds_bombs", "");
    ASSERT_TRUE(hub.start());
    // The upload path's own first use (a real picture) belongs to the baseline.
    ASSERT_EQ(hostile::uploadPicture(hub.address, hostile::noisePicture(64, 48)).status, 200);
    const std::string bomb = hostile::pictureBomb(20000, 2000);  // 160 MB of pixels
    ASSERT_LT(bomb.size(), 64u << 10);
    const long before = hub.stats().peakKb;
    std::vector<int> statuses(8);
    std::vector<std::thread> players;
    for (size_t i = 0; i < statuses.size(); ++i)
        players.emplace_back([&, i] { statuses[i] = hostile::uploadPicture(hub.address, bomb).status; });
    for (auto& t : players) t.join();
    const long grown = hub.stats().peakKb - before;
    std::printf("eight picture bombs of %zu bytes at once: VmHWM +%.1f MiB\n", bomb.size(), grown / 1024.0);
    for (int status : statuses) EXPECT_EQ(status, 400) << "a picture bomb was not refused";
    EXPECT_LT(grown, 64 * kMiB) << "eight picture bombs raised the hub's peak memory by " << grown / kMiB
                                << " MiB";
    EXPECT_NE(hub.process->output().find("refused an upload declaring 20000x2000 pixels"), std::string::npos);
    EXPECT_EQ(hostile::uploadPicture(hub.address, hostile::noisePicture(640, 480)).status, 200)
        << "a real picture is refused after the bombs";
    anotherPlayerIsServed(hub.address);
}

TEST(ResourceBounds, UnreadRepliesAreDroppedAfterTheWriteTimeout) {
    Hub hub("bounds_unread", "[hub]\nwrite_timeout = 1\n");
    ASSERT_TRUE(hub.start());
    // A stored picture of random pixels: its PNG is as large as its pixels, 8 MB or so.
    auto up = hostile::uploadPicture(hub.address, hostile::noisePicture(1700, 1400));
    ASSERT_EQ(up.status, 200) << up.body.substr(0, 200);
    const size_t at = up.body.find("/i/"), end = up.body.find(".png", at);
    ASSERT_NE(at, std::string::npos);
    const std::string target = up.body.substr(at, end + 4 - at);
    hostile::Peer reader(hub.address, "reader-device-0001");
    const size_t replySize = reader.http("GET", target).body.size();
    ASSERT_GT(replySize, 6u << 20);
    // Waves of requests for it that never read the reply; each wave comes after the write
    // time-out of the one before, so only a wave's replies may be held at once.
    const long before = hub.stats().peakKb;
    std::vector<std::unique_ptr<hostile::SilentConnection>> connections;
    for (int wave = 0; wave < 6; ++wave) {
        for (int i = 0; i < 4; ++i)
            connections.push_back(std::make_unique<hostile::SilentConnection>(
                hub.address, "GET " + target + " HTTP/1.1\r\nHost: hub\r\n\r\n"));
        std::this_thread::sleep_for(1500ms);
    }
    const long grown = hub.stats().peakKb - before;
    for (auto& c : connections) {
        ASSERT_TRUE(c->connected());
        bool ended = false;
        const size_t received = c->drain(5000ms, ended);
        EXPECT_TRUE(ended && received < replySize)
            << "an unread reply was kept: " << received << " of " << replySize << " bytes came, "
            << (ended ? "then the hub closed" : "and the connection is still open");
    }
    std::printf("24 unread replies of %zu bytes, in waves of 4: VmHWM +%.1f MiB\n", replySize,
                grown / 1024.0);
    // Two thirds of holding all of them: a dropped reply's memory goes back to the allocator of
    // the worker thread that made it, so a later wave on other threads may not reuse it.
    EXPECT_LT(grown, long(16 * replySize / 1024))
        << "24 unread replies of " << replySize / (1 << 20) << " MB raised the hub's peak memory by "
        << grown / kMiB << " MiB";
    anotherPlayerIsServed(hub.address);
}

struct Exhaustion {
    const char* name;
    rlim_t lowerTo;  // the descriptor limit set on the running hub; 0: the one it started with
};

void PrintTo(const Exhaustion& e, std::ostream* out) { *out << e.name; }

class SilentConnections : public ::testing::TestWithParam<Exhaustion> {};

TEST_P(SilentConnections, TheHealthCheckAnswersAndTheHubDoesNotSpin) {
    const std::string prlimit = programOnPath("prlimit");
    if (prlimit.empty()) GTEST_SKIP() << "no prlimit program";
    Hub hub(std::string("bounds_silent_") + GetParam().name, "[hub]\nheader_timeout = 2\n",
            {prlimit, "--nofile=256:256"});
    ASSERT_TRUE(hub.start());
    if (GetParam().lowerTo) {
        rlimit lower{GetParam().lowerTo, GetParam().lowerTo};
        ASSERT_EQ(::prlimit(hub.process->pid(), RLIMIT_NOFILE, &lower, nullptr), 0);
    }
    const double cpuBefore = hub.stats().cpuSeconds;
    std::vector<std::unique_ptr<hostile::SilentConnection>> silent;
    for (int i = 0; i < 300; ++i)
        silent.push_back(std::make_unique<hostile::SilentConnection>(hub.address, ""));
    std::this_thread::sleep_for(1s);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(answersHealthCheck(hub.address, 20000ms))
        << "300 silent connections stopped the health check";
    std::printf("300 silent connections (%s): the health check answered after %.1f s\n", GetParam().name,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
    const double cpu = hub.stats().cpuSeconds - cpuBefore;
    std::printf("300 silent connections (%s): %.2f s of the hub's CPU time\n", GetParam().name, cpu);
    EXPECT_LT(cpu, 2.0) << "the hub used " << cpu << " s of CPU time while silent connections waited";
    const std::string log = hub.process->output();
    if (GetParam().lowerTo) {
        const size_t lines = occurrences(log, "cannot accept a connection");
        EXPECT_GE(lines, 1u);
        EXPECT_LE(lines, 10u) << "the hub logged every failed accept";
    } else {
        EXPECT_EQ(occurrences(log, "connections are open: new ones wait"), 1u) << log.substr(0, 2000);
    }
    silent.clear();
    anotherPlayerIsServed(hub.address);
}

INSTANTIATE_TEST_SUITE_P(Limits, SilentConnections,
                         ::testing::Values(Exhaustion{"OverTheConnectionCap", 0},
                                           Exhaustion{"OutOfDescriptors", 128}),
                         [](const auto& info) { return std::string(info.param.name); });

// The next frame holding `part`, within a few frames.
std::optional<std::string> until(hostile::client::SocketClient& s, const std::string& part) {
    for (int i = 0; i < 20; ++i) {
        auto frame = s.receive(3000ms);
        if (!frame) return std::nullopt;
        if (frame->find(part) != std::string::npos) return frame;
    }
    return std::nullopt;
}

bool pings(hostile::client::SocketClient& s, const std::string& cid) {
    s.send(R"({"cid":")" + cid + R"(","ping":{}})");
    return until(s, R"("cid":")" + cid + "\"").has_value();
}

std::string join(const std::string& cid, const std::string& room) {
    return R"({"cid":")" + cid + R"(","channel_join":{"target":")" + room + R"(","type":1}})";
}

TEST(ResourceBounds, SocketsPerUserAndRoomsPerSocketAreCapped) {
    Hub hub("bounds_sockets", "[hub]\nmax_sockets_per_user = 3\nmax_rooms_per_socket = 4\n");
    ASSERT_TRUE(hub.start());
    hostile::Peer mallory(hub.address, "mallory-device-0001");
    ASSERT_TRUE(mallory.authenticate());
    const std::string target = "/ws?token=" + mallory.token();
    std::vector<std::unique_ptr<hostile::client::SocketClient>> sockets;
    for (int i = 0; i < 3; ++i) {
        sockets.push_back(std::make_unique<hostile::client::SocketClient>());
        ASSERT_EQ(sockets.back()->connect("127.0.0.1", hub.port, target), 101);
        ASSERT_TRUE(pings(*sockets.back(), "p" + std::to_string(i)));
    }
    hostile::client::SocketClient fourth;
    ASSERT_EQ(fourth.connect("127.0.0.1", hub.port, target), 101);
    auto refusal = fourth.receive(3000ms);
    ASSERT_TRUE(refusal.has_value()) << "the fourth socket of one user was not refused";
    Json envelope = Json::parse(*refusal, nullptr, false);
    EXPECT_EQ(envelope["error"].value("code", -1), 3) << *refusal;
    for (int i = 0; i < 3 && !fourth.closed(); ++i) fourth.receive(1000ms);
    EXPECT_TRUE(fourth.closed());
    EXPECT_EQ(fourth.closeCode(), 1008);
    // A socket closed gives its place back.
    sockets.back()->close();
    sockets.pop_back();
    std::optional<std::string> again;
    for (int attempt = 0; attempt < 20 && !again; ++attempt) {
        auto s = std::make_unique<hostile::client::SocketClient>();
        if (s->connect("127.0.0.1", hub.port, target) == 101 && pings(*s, "again")) {
            sockets.push_back(std::move(s));
            again = "open";
        } else {
            std::this_thread::sleep_for(100ms);
        }
    }
    EXPECT_TRUE(again.has_value()) << "a closed socket's place was not given back";

    // Rooms: four joined, the fifth refused with the error envelope, a room joined again and a
    // room left change nothing of that.
    auto& s = *sockets.front();
    for (int i = 0; i < 4; ++i) {
        s.send(join("j" + std::to_string(i), "room-" + std::to_string(i)));
        auto reply = until(s, R"("cid":"j)" + std::to_string(i) + "\"");
        ASSERT_TRUE(reply && reply->find("\"channel\"") != std::string::npos) << reply.value_or("(none)");
    }
    s.send(join("j4", "room-4"));
    auto refused = until(s, R"("cid":"j4")");
    ASSERT_TRUE(refused.has_value());
    Json error = Json::parse(*refused, nullptr, false);
    EXPECT_EQ(error["error"].value("code", -1), 3) << *refused;
    s.send(join("j0again", "room-0"));
    auto rejoined = until(s, R"("cid":"j0again")");
    EXPECT_TRUE(rejoined && rejoined->find("\"channel\"") != std::string::npos)
        << rejoined.value_or("(none)");
    s.send(R"({"cid":"l3","channel_leave":{"channel_id":"2...room-3"}})");
    ASSERT_TRUE(until(s, R"("cid":"l3")"));
    s.send(join("j5", "room-5"));
    auto fifth = until(s, R"("cid":"j5")");
    EXPECT_TRUE(fifth && fifth->find("\"channel\"") != std::string::npos) << fifth.value_or("(none)");
    EXPECT_TRUE(pings(s, "still"));

    hostile::Peer other(hub.address, "other-device-0001");
    ASSERT_TRUE(other.authenticate());
    hostile::client::SocketClient theirs;
    ASSERT_EQ(theirs.connect("127.0.0.1", hub.port, "/ws?token=" + other.token()), 101);
    EXPECT_TRUE(pings(theirs, "other"));
    anotherPlayerIsServed(hub.address);
}

TEST(ResourceBounds, ASocketIsClosedWhenItsSessionExpires) {
    Hub hub("bounds_expiry", "", {}, {"--token-lifetime", "2"});
    ASSERT_TRUE(hub.start());
    hostile::Peer mallory(hub.address, "mallory-device-0002");
    ASSERT_TRUE(mallory.authenticate());
    hostile::client::SocketClient idle, talking;
    ASSERT_EQ(idle.connect("127.0.0.1", hub.port, "/ws?token=" + mallory.token()), 101);
    ASSERT_EQ(talking.connect("127.0.0.1", hub.port, "/ws?token=" + mallory.token()), 101);
    ASSERT_TRUE(pings(idle, "before"));
    std::this_thread::sleep_for(3500ms);
    // REST refuses the token by now; the sockets are closed with it.
    EXPECT_EQ(mallory.rpcRaw("retrieve_hub_inbox", R"({"room_name":"r","owner_id":")" + mallory.id() + "\"}")
                  .status,
              401);
    talking.send(R"({"cid":"after","ping":{}})");
    for (auto* s : {&idle, &talking}) {
        for (int i = 0; i < 3 && !s->closed(); ++i) s->receive(1500ms);
        EXPECT_TRUE(s->closed()) << "a socket still works after its session expired";
        EXPECT_EQ(s->closeCode(), 1008);
    }
    anotherPlayerIsServed(hub.address);
}

TEST(ResourceBounds, ASlowReaderInAFloodedRoomKeepsItsSocket) {
    // Mallory's socket rate is lifted: the case is the reader's queue, not the sender's bucket.
    Hub hub("bounds_slow_reader", "[hub.rates]\nsocket = \"off\"\n");
    ASSERT_TRUE(hub.start());
    hostile::Peer alice(hub.address, "alice-device-0001"), mallory(hub.address, "mallory-device-0003");
    ASSERT_TRUE(alice.authenticate() && mallory.authenticate());
    hostile::client::SocketClient slow, flood;
    ASSERT_EQ(slow.connect("127.0.0.1", hub.port, "/ws?token=" + alice.token()), 101);
    ASSERT_EQ(flood.connect("127.0.0.1", hub.port, "/ws?token=" + mallory.token()), 101);
    slow.send(join("a", "flooded"));
    ASSERT_TRUE(until(slow, R"("cid":"a")"));
    flood.send(join("m", "flooded"));
    ASSERT_TRUE(until(flood, R"("cid":"m")"));
    // Alice reads nothing while Mallory sends 3000 messages of 3 KB, reading its own acks.
    const std::string content = Json{{"k", std::string(3000, 'f')}}.dump();
    int acks = 0;
    for (int batch = 0; batch < 60; ++batch) {
        for (int i = 0; i < 50; ++i)
            flood.send(Json{{"cid", "f"},
                            {"channel_message_send", {{"channel_id", "2...flooded"}, {"content", content}}}}
                           .dump());
        for (int got = 0; got < 50;) {
            auto frame = flood.receive(5000ms);
            if (!frame) break;
            if (frame->find("channel_message_ack") != std::string::npos) ++got, ++acks;
        }
    }
    EXPECT_EQ(acks, 3000);
    // Alice reads what is left for her and is still connected.
    int received = 0;
    while (slow.receive(1500ms)) ++received;
    EXPECT_FALSE(slow.closed()) << "the slow reader was disconnected after " << received << " frames";
    EXPECT_TRUE(pings(slow, "alive"));
    EXPECT_LT(received, 3000) << "nothing was dropped: the flood did not outrun the reader";
    EXPECT_NE(hub.process->output().find("reads too slowly"), std::string::npos);
    anotherPlayerIsServed(hub.address);
}

}  // namespace
