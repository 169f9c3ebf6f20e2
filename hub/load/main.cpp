// brightfield-hub-load: plays simulated lobbies (or hammers one RPC) against any address that
// speaks the Nakama API with the partner inbox module, and reports requests per second, latency
// percentiles per RPC, every error, and awaited partner messages delivered and lost. Given two
// addresses it compares them: the inbox calls on both, taking turns, in one table.
//
//   brightfield-hub-load [--url http://127.0.0.1:7350] [--key defaultkey] [--mode MODE]
//                        [--clients N] [--duration S] [--poll S] [--rooms N] [--next N]
//                        [--sizes 10,1000,10000] [--repeat N] [--lost-after S]
//   brightfield-hub-load --url A --key KEY_A --url B --key KEY_B [--clients N] [--duration S]
//                        [--rounds N] [--rooms N]
//   MODE: lobby (pairs of players run the whole handshake, then exchange "Next" messages),
//         send | retrieve | delete (each client calls that RPC back to back),
//         stored (retrieve time against rooms holding --sizes messages)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "hub/load/compare.h"
#include "hub/load/player.h"
#include "hub/util/random.h"
#include "platform/base/program_info.h"

namespace {

using brightfield::hub::load::Clock;
using brightfield::hub::load::Json;
using brightfield::hub::load::percentile;
using brightfield::hub::load::Player;
using brightfield::hub::load::Server;
using brightfield::hub::load::Stats;

// What the command line sets. The list of servers starts with one default entry, so a run without
// --url or --key still has a server, and a --key given before its --url has a place to go.
struct Settings {
    std::vector<Server> servers{Server{}};  // a second one: compare the two
    int urls = 0, keys = 0;                 // --url and --key flags given so far
    std::string mode = "lobby";
    bool modeGiven = false;
    int rounds = 5;
    int clients = 50;
    double duration = 10;
    double poll = 5;
    int rooms = 0;  // 0: one per lobby
    int next = 10;
    std::vector<int> sizes{10, 1000, 10000};
    int repeat = 50;
    double lostAfter =
        0;  // seconds an awaited message may take before it counts as lost; 0: max(30, 6 polls)
};

// Shared between the two players of one simulated lobby.
struct Pairing {
    std::mutex m;
    // Index 0 is the inviter's id and index 1 the other player's; empty until that player has
    // authenticated. Read and write it under the mutex.
    std::string ids[2];
};

// Sleeps one poll interval and tells whether there is time left. The sleep is not cut short at
// `end`, so a caller may come back up to one interval late; an interval of 0 polls without a
// break.
bool pause(const Settings& s, Clock::time_point end) {
    if (s.poll > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s.poll));
    return Clock::now() < end;
}

// Polls until a message with `command` from `from` arrives; returns its id. One that has not
// arrived after the lost-message time (while the run goes on) counts as lost.
std::string awaitMessage(Player& p, const Settings& s, Stats& stats, const std::string& room,
                         const std::string& command, const std::string& from, Clock::time_point end) {
    // With the default poll of 5 s both sides of the max are 30 s; with a poll of 10 s it becomes
    // 60 s, so a slow poller still gets several looks before a message counts as lost.
    const double lostAfter = s.lostAfter > 0 ? s.lostAfter : std::max(30.0, 6 * s.poll);
    const auto giveUp = std::min(end, Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                         std::chrono::duration<double>(lostAfter)));
    // The test comes last, so the inbox is read at least once even when the time is already up.
    do {
        Json content = p.retrieve(room);
        // The reply is an object keyed by message id. A message without one of the fields reads as
        // "" there and does not match.
        for (const auto& [id, m] : content.items())
            if (m.value("command", "") == command && m.value("sender_id", "") == from) {
                stats.delivered[command]++;
                return id;
            }
    } while (pause(s, giveUp));
    // When the run itself ended first, the message is counted neither as delivered nor as lost.
    if (Clock::now() < end) stats.lost[command]++;
    return {};
}

// One client of a lobby, run on a thread of its own. Clients 0 and 1 form lobby 0, clients 2 and 3
// lobby 1, and the even one invites. The two threads share nothing but the Pairing; everything
// after that goes through the server, and each waits for the other's messages with awaitMessage.
void playLobby(const Settings& s, Stats& stats, Pairing& pairing, int index, Clock::time_point end) {
    Player me(s.servers[0], stats);
    // If this fails, no id is posted and the partner waits below until the run ends.
    if (!me.authenticate()) return;
    const int lobby = index / 2;
    const bool inviter = index % 2 == 0;
    {
        std::lock_guard lock(pairing.m);
        pairing.ids[index % 2] = me.id();
    }
    std::string partner;
    // With an odd number of clients the last one has no partner and stays here until `end`. The
    // game loop below tests the same time, so it does not start with an empty partner.
    while (partner.empty() && Clock::now() < end) {
        {
            std::lock_guard lock(pairing.m);
            partner = pairing.ids[1 - index % 2];
        }
        if (partner.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Each player counts its own games, and the two meet only in a room with the same number.
    int game = 0;
    // One game: the handshake, then the turns. A lost message ends the game; the next one starts.
    auto play = [&](const std::string& room) {
        // Both players announce themselves. The id is kept because each deletes its own Info
        // later, once the handshake has got far enough that the partner has read it.
        std::string info = me.send(room, "Any", "Info",
                                   {{"BodyIndex", 1},
                                    {"FaceIndex", 2},
                                    {"FaceSnapUrl", "http://127.0.0.1/i/x.png"},
                                    {"FlagIndex", 3},
                                    {"HairIndex", 4},
                                    {"SkinColor", "FF8000FF"},
                                    {"SportIndex", 5}});
        if (awaitMessage(me, s, stats, room, "Info", partner, end).empty()) return;
        // The two branches mirror each other: Invite, Accept, Role. Each side waits for the
        // message the other sends at that step, so a change of order in one branch needs the same
        // change in the other.
        if (inviter) {
            me.send(room, partner, "Invite");
            std::string accept = awaitMessage(me, s, stats, room, "Accept", partner, end);
            if (accept.empty()) return;
            me.remove(room, {accept, info});
            me.send(room, partner, "Role", {{"Role", "Coach"}});
        } else {
            std::string invite = awaitMessage(me, s, stats, room, "Invite", partner, end);
            if (invite.empty()) return;
            me.remove(room, {invite});
            me.send(room, partner, "Accept");
            std::string role = awaitMessage(me, s, stats, room, "Role", partner, end);
            if (role.empty()) return;
            me.remove(room, {role, info});
        }
        // The dialogue: turns alternate, the inviter speaks first.
        for (int turn = 0; turn < s.next && Clock::now() < end; ++turn) {
            // On turn 0 this is true for the inviter and false for the partner; on turn 1 it is
            // the other way round. Exactly one of them speaks on each turn.
            bool mine = (turn % 2 == 0) == inviter;
            if (mine) {
                me.send(room, partner, "Next", {{"Next", "row_" + std::to_string(turn)}});
            } else {
                std::string next = awaitMessage(me, s, stats, room, "Next", partner, end);
                if (next.empty()) return;
                // Deleting the message is part of the protocol here: awaitMessage matches on
                // command and sender alone, so a "Next" left in the room would be taken for the
                // next turn's message.
                me.remove(room, {next});
            }
        }
    };
    while (Clock::now() < end) {
        // Static, so all the client threads share one tag; with a tag each, the two players of a
        // lobby would build different room names.
        static const std::string run = brightfield::hub::randomAlphanumeric(6);
        play("load-" + run + "-" + std::to_string(s.rooms ? lobby % s.rooms : lobby) + "-" +
             std::to_string(game++) + "-" + std::to_string(lobby));
    }
}

// Calls one RPC back to back until `end`, with no pause between calls, so the poll interval plays
// no part here.
void hammer(const Settings& s, Stats& stats, int index, Clock::time_point end) {
    Player me(s.servers[0], stats);
    if (!me.authenticate()) return;
    static const std::string run = brightfield::hub::randomAlphanumeric(6);
    // With --rooms 10, client 13 works in room 3 together with clients 3 and 23; without it, each
    // client has a room of its own.
    const std::string room = "hammer-" + run + "-" + std::to_string(s.rooms ? index % s.rooms : index);
    // Gives the retrieves something to list. In a shared room each client adds its ten, so the
    // replies grow with the number of clients per room.
    if (s.mode == "retrieve")
        for (int i = 0; i < 10; ++i) me.send(room, "Any", "Info");
    int n = 0;
    while (Clock::now() < end) {
        if (s.mode == "send") {
            me.send(room, me.id(), "Next", {{"Next", "row_" + std::to_string(n++)}});
        } else if (s.mode == "retrieve") {
            me.retrieve(room);
        } else {
            // A message can be deleted once, so each delete is preceded by a send, and the time
            // spent on sends lowers the delete rate.
            std::string id = me.send(room, me.id(), "Next", {{"Next", "row"}});
            me.remove(room, {id});
        }
    }
}

void report(const char* title, Stats& stats, double seconds) {
    std::printf("%s (%.1f s)\n", title, seconds);
    std::printf("  %-20s %9s %10s %9s %9s %9s %9s %7s\n", "operation", "count", "req/s", "p50 ms", "p90 ms",
                "p99 ms", "max ms", "errors");
    double total = 0;
    // The names are gathered before the rows are printed because the lookups below add empty
    // entries to the maps.
    std::vector<std::string> names;
    for (const auto& [k, v] : stats.latencies) names.push_back(k);
    // An operation that has errors but no latencies would otherwise be missing from the table.
    for (const auto& [k, v] : stats.errors)
        if (!stats.latencies.count(k)) names.push_back(k);
    for (const auto& name : names) {
        auto& v = stats.latencies[name];
        total += double(v.size());
        double mx = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
        std::printf("  %-20s %9zu %10.0f %9.2f %9.2f %9.2f %9.2f %7d\n", name.c_str(), v.size(),
                    double(v.size()) / seconds, percentile(v, 50), percentile(v, 90), percentile(v, 99), mx,
                    stats.errors[name]);
    }
    std::printf("  %-20s %9.0f %10.0f\n", "all", total, total / seconds);
    // Only awaitMessage fills these two, so the line appears in lobby mode alone.
    if (!stats.delivered.empty() || !stats.lost.empty()) {
        int delivered = 0, lost = 0;
        for (const auto& [k, v] : stats.delivered) delivered += v;
        for (const auto& [k, v] : stats.lost) lost += v;
        std::printf("  awaited messages: %d delivered, %d lost", delivered, lost);
        for (const auto& [k, v] : stats.lost) std::printf(" (%s: %d)", k.c_str(), v);
        std::printf("\n");
    }
    if (stats.renewed)
        std::printf("  sessions renewed: %d calls met an expired token and were made again\n", stats.renewed);
    for (const auto& e : stats.errorSamples) std::printf("  error: %s\n", e.c_str());
}

// Times retrieve against rooms of growing size, each size twice: once with messages addressed to
// "Any", and once with messages each writer addresses to itself. The second shows what messages
// cost that are stored in the room but meant for others. Each case gets a new room, so no messages
// carry over.
void storedMessages(const Settings& s) {
    std::printf("retrieve time against stored messages (%d retrieves each)\n", s.repeat);
    std::printf("  %-10s %-22s %9s %9s %9s %11s\n", "stored", "listed", "p50 ms", "p99 ms", "max ms",
                "reply bytes");
    for (int size : s.sizes) {
        for (bool listed : {true, false}) {
            Stats stats;
            Player reader(s.servers[0], stats);
            // The reader makes no other call: it finds out whether clients can log in before
            // sixteen writers are started, and a failure ends the whole mode, not just this row.
            if (!reader.authenticate()) return;
            const std::string room = "stored-" + std::to_string(size) + (listed ? "-any-" : "-other-") +
                                     brightfield::hub::randomAlphanumeric(6);
            // Fill from several writers at once.
            std::vector<std::thread> writers;
            // Writer w sends messages w, w + 16, w + 32 and so on. For size 10, writers 0 to 9
            // send one each and the rest send none.
            const int writerCount = 16;
            for (int w = 0; w < writerCount; ++w)
                writers.emplace_back([&, w] {
                    // Dropped with the thread, so the sends that fill the room do not enter the
                    // timings.
                    Stats local;
                    Player p(s.servers[0], local);
                    if (!p.authenticate()) return;
                    for (int i = w; i < size; i += writerCount)
                        p.send(room, listed ? "Any" : p.id(), "Next", {{"Next", "row_" + std::to_string(i)}});
                });
            // The room must be full before the clock starts; otherwise early retrieves would see
            // fewer messages and compete with the writers.
            for (auto& t : writers) t.join();
            Stats timing;
            Player timer(s.servers[0], timing);
            timer.authenticate();
            size_t bytes = 0, count = 0;
            for (int i = 0; i < s.repeat; ++i) {
                count = timer.retrieve(room).size();
                bytes = timer.lastReplyBytes();
            }
            // Must be the name Player files its retrieve latencies under; another name would give
            // an empty list and a row without timings.
            auto& v = timing.latencies["retrieve_hub_inbox"];
            double mx = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
            char what[64];
            std::snprintf(what, sizeof what, "%zu (%s)", count, listed ? "all \"Any\"" : "none: others'");
            std::printf("  %-10d %-22s %9.2f %9.2f %9.2f %11zu\n", size, what, percentile(v, 50),
                        percentile(v, 99), mx, bytes);
        }
    }
}

// Every option, for --help and for the parser (which takes only these).
const std::vector<platform::OptionHelp>& optionTable() {
    static const std::vector<platform::OptionHelp> options = {
        {"--url", "http://HOST:PORT",
         "the hub to load (default http://127.0.0.1:7350); given twice, compare the two servers: "
         "send, retrieve and delete on both, taking turns, in one table with the ratios first / second"},
        {"--key", "KEY",
         "the server key to authenticate with (default defaultkey); the second --key is the second "
         "server's"},
        {"--mode", "lobby|send|retrieve|delete|stored",
         "what each client does (default lobby; one --url only)"},
        {"--clients", "N", "simulated clients at once, each with its own connection and session (50)"},
        {"--duration", "S", "seconds the run lasts (10); comparing, seconds each call runs on each server"},
        {"--rounds", "N",
         "comparing: turns each server takes at each call, the duration split among them (5)"},
        {"--poll", "S", "seconds between a client's inbox polls (5)"},
        {"--rooms", "N",
         "rooms the clients spread over (default one per lobby; comparing, 500 for the sends)"},
        {"--next", "N", "messages a lobby client sends before it looks for a new partner (10)"},
        {"--sizes", "10,1000,10000", "stored mode: the room sizes to time retrieval against"},
        {"--repeat", "N", "stored mode: retrievals timed per size (50)"},
        {"--lost-after", "S",
         "an awaited message later than S seconds counts as lost (default max(30, 6 polls))"},
        {"--version", "", "print the version and exit"},
        {"--help", "", "print this help and exit"},
    };
    return options;
}

std::string usageText() {
    return "usage: brightfield-hub-load [OPTION]...\n" + platform::optionHelpLines(optionTable());
}

// Fills the settings from option and value pairs; false means the usage text should follow.
// std::stoi and std::stod throw on text that is not a number, and main catches that.
bool parse(int argc, char** argv, Settings& s) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool known = false;
        for (const auto& o : optionTable()) known = known || o.name == a;
        // Each option handled here takes a value, so one at the end of the line is refused. --help
        // and --version are in the table but do not get this far, because main looks for them
        // first.
        if (!known || i + 1 >= argc) return false;
        std::string v = argv[++i];
        if (a == "--url" || a == "--key") {
            // The flags are counted separately, so the first --key belongs to the first --url and
            // the second to the second, in whatever order they are mixed.
            int& given = a == "--url" ? s.urls : s.keys;
            if (given == 2) {
                std::fprintf(stderr, "brightfield-hub-load: %s names at most two servers\n", a.c_str());
                return false;
            }
            // The first use of a flag fills the entry that is there from the start, and the second
            // adds one unless the other flag already did. This must come before the reference is
            // taken, since push_back may move the entries.
            if (size_t(given) == s.servers.size()) s.servers.push_back(Server{});
            Server& server = s.servers[size_t(given++)];
            if (a == "--key") {
                server.serverKey = v;
            } else if (!brightfield::hub::client::parseServerUrl(v, server)) {
                std::fprintf(stderr, "brightfield-hub-load: --url wants http://HOST:PORT, not \"%s\"\n",
                             v.c_str());
                return false;
            }
        } else if (a == "--mode") {
            s.mode = v;
            s.modeGiven = true;
        } else if (a == "--rounds") s.rounds = std::max(1, std::stoi(v));
        else if (a == "--clients") s.clients = std::max(1, std::stoi(v));
        else if (a == "--duration") s.duration = std::stod(v);
        else if (a == "--poll") s.poll = std::stod(v);
        else if (a == "--rooms") s.rooms = std::stoi(v);
        else if (a == "--next") s.next = std::stoi(v);
        else if (a == "--repeat") s.repeat = std::max(1, std::stoi(v));
        else if (a == "--lost-after") s.lostAfter = std::stod(v);
        else if (a == "--sizes") {
            // The given sizes replace the defaults rather than adding to them.
            s.sizes.clear();
            for (size_t p = 0; p < v.size();) {
                size_t c = v.find(',', p);
                // For "10,1000" the first part is "10" and p moves to 3. No comma follows, so the
                // rest is taken and p becomes 7, the length, which ends the loop. An empty part,
                // as in "10,,5", makes std::stoi throw.
                s.sizes.push_back(std::stoi(v.substr(p, c - p)));
                p = c == std::string::npos ? v.size() : c + 1;
            }
        } else return false;
    }
    // The reverse is allowed: with two --url and one --key, the second server keeps its default
    // key.
    if (s.keys == 2 && s.urls < 2) {
        std::fprintf(stderr, "brightfield-hub-load: a second --key needs a second --url\n");
        return false;
    }
    // modeGiven is needed because the mode has a default: an explicit "--mode lobby" could not be
    // told from none by its value.
    if (s.servers.size() > 1 && s.modeGiven) {
        std::fprintf(stderr, "brightfield-hub-load: --mode loads one server; two --url compare them\n");
        return false;
    }
    return s.mode == "lobby" || s.mode == "send" || s.mode == "retrieve" || s.mode == "delete" ||
           s.mode == "stored";
}

}  // namespace

// Picks one of three runs: the comparison for two servers, the stored-message timings, or
// simulated clients on threads. The exit status is 2 for a wrong command line and 1 when the
// comparison or the client run had failed calls; a lost message counts as a failure too.
int main(int argc, char** argv) {
    Settings s;
    // Looked for ahead of parse, which would want a value after them; so they work anywhere on the
    // line, even beside options that are wrong.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::fputs(usageText().c_str(), stdout);
            return 0;
        }
        if (std::string(argv[i]) == "--version") {
            std::fputs(platform::versionText("brightfield-hub-load").c_str(), stdout);
            return 0;
        }
    }
    try {
        if (!parse(argc, argv, s)) {
            std::fputs(usageText().c_str(), stderr);
            return 2;
        }
    } catch (const std::exception&) {
        std::fprintf(stderr, "brightfield-hub-load: a number was expected\n");
        return 2;
    }
    if (s.servers.size() > 1) {
        brightfield::hub::load::Comparison run;
        run.first = s.servers[0];
        run.second = s.servers[1];
        run.clients = s.clients;
        run.duration = s.duration;
        run.rounds = s.rounds;
        // 0 means --rooms was not given, and the comparison then keeps its own default of 500.
        if (s.rooms > 0) run.rooms = s.rooms;
        return brightfield::hub::load::compare(run) ? 1 : 0;
    }
    if (s.mode == "stored") {
        storedMessages(s);
        return 0;
    }
    // One Stats per client, written by that client's thread alone. The vector is sized before the
    // threads start and not changed while they run, so their references stay valid.
    std::vector<Stats> stats(size_t(s.clients));
    // Rounded up, so that an odd last client has an entry too: 5 clients need 3, and client 4 uses
    // index 2.
    std::vector<Pairing> pairings(size_t(s.clients + 1) / 2);
    std::vector<std::thread> threads;
    auto start = Clock::now();
    // One end time for all clients, fixed before the first thread starts, so those started later
    // do not run longer.
    auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s.duration));
    for (int i = 0; i < s.clients; ++i)
        threads.emplace_back([&, i] {
            if (s.mode == "lobby") playLobby(s, stats[size_t(i)], pairings[size_t(i / 2)], i, end);
            else hammer(s, stats[size_t(i)], i, end);
        });
    for (auto& t : threads) t.join();
    // Measured after the joins, since a client in its last call or poll pause finishes after
    // `end`; rates over the planned duration would come out too high.
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Stats all;
    for (const auto& st : stats) all.merge(st);
    char title[160];
    std::snprintf(title, sizeof title, "%s: %d clients against %s, poll %.2f s", s.mode.c_str(), s.clients,
                  s.servers[0].hostPort().c_str(), s.poll);
    report(title, all, seconds);
    // Lost messages count with the failed calls, so a script can tell from the exit status that
    // the run was not clean.
    int errors = 0;
    for (const auto& [k, v] : all.errors) errors += v;
    for (const auto& [k, v] : all.lost) errors += v;
    return errors ? 1 : 0;
}
