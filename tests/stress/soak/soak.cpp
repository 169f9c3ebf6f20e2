// stress_soak: one brightfield-hub process under the load tool's simulated lobbies for a long
// run, while pairs of real game processes play partner stories on it one after another. The
// hub's memory, threads, open files and CPU time and its database (file sizes, stored inbox
// messages, accounts) are sampled throughout; the report (REPORT.md in the output folder)
// holds the load tool's figures (throughput, latency percentiles, errors, lost messages), the
// games' results and the samples.
//
//   stress_soak [--seconds 600] [--lobbies 200] [--poll 5] [--sample 10] [--inbox-max-age 120]
//               [--games 1|0] [--token-lifetime 60] [--out build/soak]
//
// The inbox age is shortened (the hub's default is two hours) so that the run sees the purge
// at work: messages older than it leave the database while new ones come in. A short token
// lifetime makes every player renew its session many times during the run.
// Exits 1 when the load saw errors or lost messages, or a partner game failed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../../support/process_stats.h"
#include "partner_pair.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Settings {
    double seconds = 600;
    int lobbies = 200;
    double poll = 5;
    double sample = 10;
    int inboxMaxAge = 120;
    int tokenLifetime = 60;
    bool games = true;
    fs::path out = "build/soak";
};

struct Sample {
    double t = 0;                // seconds since the load started
    long rssKb = 0, peakKb = 0;  // resident now, and the peak so far
    int threads = 0, files = 0;
    double cpuSeconds = 0;  // user + system
    long dbKb = 0, walKb = 0;
    long inboxRows = -1, accounts = -1;
};

const std::string kKey = "soakkey1234";

uint16_t freePort() {
    // Port 0 on a fresh hub would do, but the games' settings need the port before it starts.
    for (uint16_t port = 20000 + uint16_t(::getpid() % 20000); port < 65000; port += 7) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (ok) return port;
    }
    return 0;
}

long fileKb(const fs::path& p) {
    std::error_code ec;
    auto size = fs::file_size(p, ec);
    return ec ? 0 : long(size / 1024);
}

long countRows(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    long n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = long(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return n;
}

Sample sampleHub(pid_t pid, const fs::path& data, double t) {
    Sample s;
    s.t = t;
    const testsupport::ProcessStats p = testsupport::processStats(pid);
    s.rssKb = p.rssKb;
    s.peakKb = p.peakKb;
    s.threads = p.threads;
    s.files = p.files;
    s.cpuSeconds = p.cpuSeconds;
    s.dbKb = fileKb(data / "hub.sqlite");
    s.walKb = fileKb(data / "hub.sqlite-wal");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((data / "hub.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        s.inboxRows = countRows(db,
                                "SELECT COUNT(*) FROM storage WHERE collection >= 'hub_inbox.' AND "
                                "collection < 'hub_inbox/'");
        s.accounts = countRows(db, "SELECT COUNT(*) FROM users");
    }
    sqlite3_close(db);
    return s;
}

// Least-squares slope of y over t (per second); 0 with fewer than two points.
double slope(const std::vector<std::pair<double, double>>& points) {
    if (points.size() < 2) return 0;
    double n = double(points.size()), st = 0, sy = 0, stt = 0, sty = 0;
    for (auto [t, y] : points) {
        st += t;
        sy += y;
        stt += t * t;
        sty += t * y;
    }
    double d = n * stt - st * st;
    return d == 0 ? 0 : (n * sty - st * sy) / d;
}

bool parse(int argc, char** argv, Settings& s) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--seconds") s.seconds = std::stod(v);
        else if (a == "--lobbies") s.lobbies = std::max(2, std::stoi(v));
        else if (a == "--poll") s.poll = std::stod(v);
        else if (a == "--sample") s.sample = std::max(1.0, std::stod(v));
        else if (a == "--inbox-max-age") s.inboxMaxAge = std::max(1, std::stoi(v));
        else if (a == "--games") s.games = v != "0";
        else if (a == "--token-lifetime") s.tokenLifetime = std::max(1, std::stoi(v));
        else if (a == "--out") s.out = v;
        else return false;
    }
    return argc % 2 == 1;
}

struct GameResult {
    int pair = 0;
    int a = -1, b = -1;
    double seconds = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    try {
        if (!parse(argc, argv, s)) {
            std::fprintf(stderr,
                         "usage: stress_soak [--seconds S] [--lobbies N] [--poll S] [--sample S] "
                         "[--inbox-max-age S] [--games 1|0] [--token-lifetime S] [--out DIR]\n");
            return 2;
        }
    } catch (const std::exception&) {
        std::fprintf(stderr, "stress_soak: a number was expected\n");
        return 2;
    }
    std::error_code ec;
    fs::remove_all(s.out, ec);
    fs::create_directories(s.out);
    const fs::path data = s.out / "hub";
    const uint16_t port = freePort();

    stress::Program hub;
    if (!hub.start({BF_HUB_PROGRAM, "--listen", "127.0.0.1:" + std::to_string(port), "--data", data.string(),
                    "--modules", BF_HUB_MODULES, "--server-key", kKey, "--inbox-max-age",
                    std::to_string(s.inboxMaxAge), "--token-lifetime", std::to_string(s.tokenLifetime)},
                   testsupport::inheritedEnvironment(), s.out, s.out / "hub.out")) {
        std::fprintf(stderr, "stress_soak: the hub does not start\n");
        return 1;
    }
    for (int i = 0; i < 200 && stress::readText(s.out / "hub.out").find("listening on") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!hub.running()) {
        std::fprintf(stderr, "stress_soak: the hub ended: %s\n", stress::readText(s.out / "hub.out").c_str());
        return 1;
    }
    std::printf("soak: hub on port %u, %d lobbies for %.0f s, poll %.1f s, inbox age %d s\n", unsigned(port),
                s.lobbies, s.seconds, s.poll, s.inboxMaxAge);
    std::fflush(stdout);

    const auto start = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    std::vector<Sample> samples;
    std::mutex samplesMutex;
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done) {
            Sample x = sampleHub(hub.pid(), data, elapsed());
            {
                std::lock_guard lock(samplesMutex);
                samples.push_back(x);
            }
            for (double waited = 0; waited < s.sample && !done; waited += 0.2)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });

    // A progress line every 10 s, so a long run shows it is alive and how the hub is doing.
    std::atomic<int> gamesPlayed{0};
    std::thread progress([&] {
        for (double next = 10; !done; std::this_thread::sleep_for(std::chrono::milliseconds(200))) {
            if (elapsed() < next) continue;
            next += 10;
            Sample last;
            {
                std::lock_guard lock(samplesMutex);
                if (!samples.empty()) last = samples.back();
            }
            std::printf("soak: %.0f of %.0f s, hub %ld KB resident, %d threads, %d partner games done\n",
                        elapsed(), s.seconds, last.rssKb, last.threads, gamesPlayed.load());
            std::fflush(stdout);
        }
    });

    stress::Program load;
    load.start({BF_LOAD_PROGRAM, "--url", "http://127.0.0.1:" + std::to_string(port), "--key", kKey, "--mode",
                "lobby", "--clients", std::to_string(s.lobbies), "--duration", std::to_string(s.seconds),
                "--poll", std::to_string(s.poll)},
               testsupport::inheritedEnvironment(), s.out, s.out / "load.txt");

    // Partner games one pair after another, while a whole game still fits in the run.
    std::vector<GameResult> games;
    constexpr double kGameSeconds = 150;
    for (int pair = 0; s.games && elapsed() + kGameSeconds < s.seconds; ++pair) {
        const fs::path dir = s.out / ("games" + std::to_string(pair));
        fs::create_directories(dir);
        stress::PartnerPair players(dir, port, kKey,
                                    "soak" + std::to_string(::getpid()) + "-" + std::to_string(pair));
        const double began = elapsed();
        GameResult r;
        r.pair = pair;
        if (players.start()) std::tie(r.a, r.b) = players.wait(480);
        r.seconds = elapsed() - began;
        games.push_back(r);
        ++gamesPlayed;
        std::printf("soak: partner game %d ended after %.0f s: A %d, B %d\n", pair, r.seconds, r.a, r.b);
        std::fflush(stdout);
    }
    const int loadCode = load.wait(s.seconds + 300);
    done = true;
    sampler.join();
    progress.join();
    samples.push_back(sampleHub(hub.pid(), data, elapsed()));
    const bool hubAlive = hub.running();
    hub.terminate();

    // ---- the report ----
    std::ostringstream r;
    r << "# Soak run\n\n"
      << "`stress_soak --seconds " << s.seconds << " --lobbies " << s.lobbies << " --poll " << s.poll
      << " --inbox-max-age " << s.inboxMaxAge << " --token-lifetime " << s.tokenLifetime
      << "`: one brightfield-hub process (default threads), " << s.lobbies << " simulated lobbies ("
      << s.lobbies / 2 << " pairs playing the handshake and "
      << "ten turns, game after game) for " << s.seconds << " s, polling every " << s.poll << " s"
      << (s.games ? ", and pairs of real game processes playing a partner story one after another" : "")
      << ".\n\n";
    r << "## Load (brightfield-hub-load)\n\n```\n"
      << stress::readText(s.out / "load.txt") << "```\n"
      << "Exit code " << loadCode << " (non-zero: errors or lost messages).\n\n";
    int gamesOk = 0;
    for (const auto& g : games) gamesOk += g.a == 0 && g.b == 0;
    r << "## Partner games\n\n"
      << games.size() << " pairs played, " << gamesOk << " finished on both devices.\n\n";
    if (!games.empty()) {
        r << "| pair | A | B | seconds |\n|---|---|---|---|\n";
        for (const auto& g : games)
            r << "| " << g.pair << " | " << g.a << " | " << g.b << " | " << int(g.seconds) << " |\n";
        r << "\n";
    }
    r << "## The hub over time\n\n"
      << "| t (s) | RSS (MiB) | peak (MiB) | threads | files | CPU (s) | DB (KiB) | WAL (KiB) | inbox rows | "
         "accounts |\n"
      << "|---|---|---|---|---|---|---|---|---|---|\n";
    const size_t every = std::max<size_t>(1, size_t(60 / s.sample));
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i % every && i + 1 != samples.size()) continue;
        const Sample& x = samples[i];
        char line[256];
        std::snprintf(line, sizeof line, "| %.0f | %.1f | %.1f | %d | %d | %.1f | %ld | %ld | %ld | %ld |\n",
                      x.t, x.rssKb / 1024.0, x.peakKb / 1024.0, x.threads, x.files, x.cpuSeconds, x.dbKb,
                      x.walKb, x.inboxRows, x.accounts);
        r << line;
    }
    // Memory and stored messages in the second half of the run, when the purge has begun.
    std::vector<std::pair<double, double>> rss, rows;
    long rowsMax = 0, rowsLast = 0;
    for (const auto& x : samples) {
        if (x.t < s.seconds / 2 || x.t > s.seconds) continue;
        rss.emplace_back(x.t, double(x.rssKb));
        rows.emplace_back(x.t, double(x.inboxRows));
        rowsMax = std::max(rowsMax, x.inboxRows);
        rowsLast = x.inboxRows;
    }
    char summary[512];
    std::snprintf(
        summary, sizeof summary,
        "\nSecond half of the run: resident memory changes by %+.1f MiB per 10 minutes (least squares), "
        "stored inbox messages by %+.0f per 10 minutes (at most %ld, %ld at the end). The hub %s.\n",
        slope(rss) * 600 / 1024, slope(rows) * 600, rowsMax, rowsLast,
        hubAlive ? "was still serving at the end" : "HAD ENDED before the end");
    r << summary;
    std::ofstream(s.out / "REPORT.md") << r.str();
    std::printf("%s", r.str().c_str());
    return loadCode == 0 && gamesOk == int(games.size()) && hubAlive ? 0 : 1;
}
