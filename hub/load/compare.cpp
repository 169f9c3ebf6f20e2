/*
 * Measures two servers with the same inbox calls and prints their figures side by side. Each
 * server has a Side that holds its clients, its room names and the figures gathered so far.
 * prepare logs the clients in and fills the rooms, and must succeed for both sides before runTurn
 * is called. runTurn adds one slice of one call to the Side, and printTable reads the sums after
 * the last round. Client threads record into Stats of their own, which are merged once the threads
 * are joined, so the calls take no lock here.
 */
#include "hub/load/compare.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "hub/util/random.h"

namespace brightfield::hub::load {
namespace {

// The rows of the table, in the order each round runs them.
enum Call { kSend, kRetrieve, kDelete, kRetrieveStored, kCallCount };

constexpr int kRetrieveRoomMessages = 10;  // messages in each client's room of the small retrieve
constexpr int kStoredWriters = 16;         // clients filling the large room at once

// One server's side of the run: its clients (connections and sessions kept from round to
// round), its rooms, and what each call gathered there.
struct Side {
    Server server;
    std::string label;  // "A" or "B"
    // Part of each room name, so that rooms left by an earlier run do not mix into this one.
    std::string run = randomAlphanumeric(6);
    std::vector<std::unique_ptr<Player>> players;
    std::vector<long> sent;  // each client's sends of the send call so far, for its next room
    Stats setup;             // the sessions and the rooms' filling
    std::array<Stats, kCallCount> calls;
    // Summed wall time of each call's turns, the divisor of its requests per second.
    std::array<double, kCallCount> seconds{};
    size_t storedListed = 0;  // messages one retrieve of the large room lists

    std::string room(const char* what, long index) const {
        return "compare-" + run + "-" + what + "-" + std::to_string(index);
    }
    std::string storedRoom() const { return "compare-" + run + "-stored"; }
};

// The name the call's latencies are filed under. Both retrieves share one, and stay apart because
// each row has a Stats of its own in Side::calls.
const char* rpcOf(Call call) {
    switch (call) {
        case kSend:
            return "send_hub_inbox";
        case kDelete:
            return "delete_hub_inbox";
        default:
            return "retrieve_hub_inbox";
    }
}

std::string titleOf(Call call, const Comparison& run) {
    switch (call) {
        case kSend:
            return "send (" + std::to_string(run.rooms) + " rooms)";
        case kRetrieve:
            return "retrieve (" + std::to_string(kRetrieveRoomMessages) + " in room)";
        case kDelete:
            return "delete (after a send)";
        default:
            return "retrieve (" + std::to_string(run.stored) + " in room)";
    }
}

// Runs `work(i)` for every client on a thread of its own and waits for them all.
template <typename Work>
void eachClient(size_t clients, Work work) {
    // The threads share `work` by reference, which holds because they are all joined before the
    // function returns.
    std::vector<std::thread> threads;
    for (size_t i = 0; i < clients; ++i) threads.emplace_back([&work, i] { work(i); });
    for (auto& t : threads) t.join();
}

// Authenticates every client and fills the rooms the retrieves read. False when a client
// could not authenticate (the setup's errors say why).
bool prepare(Side& side, const Comparison& run) {
    // Must be at least 1, since the first player also counts the large room at the end.
    const size_t clients = size_t(run.clients);
    for (size_t i = 0; i < clients; ++i)
        side.players.push_back(std::make_unique<Player>(side.server, side.setup));
    side.sent.assign(clients, 0);
    std::vector<Stats> local(clients);
    // Chars rather than vector<bool>, whose neighbours share a byte and could not be written by
    // several threads at once.
    std::vector<char> ok(clients, 0);
    eachClient(clients, [&](size_t i) {
        Player& p = *side.players[i];
        p.recordInto(local[i]);
        ok[i] = p.authenticate();
        if (!ok[i]) return;
        for (int m = 0; m < kRetrieveRoomMessages; ++m) p.send(side.room("retrieve", long(i)), "Any", "Info");
    });
    const size_t writers = std::min(clients, size_t(kStoredWriters));
    eachClient(writers, [&](size_t w) {
        if (!ok[w]) return;
        // The writers deal the rows out among themselves: with 16 writers and 1000 messages,
        // writer 0 sends rows 0, 16, ... 992. Writers 0 to 7 send 63 each and the others 62.
        for (size_t m = w; m < size_t(run.stored); m += writers)
            side.players[w]->send(side.storedRoom(), "Any", "Next", {{"Next", "row_" + std::to_string(m)}});
    });
    for (const auto& s : local) side.setup.merge(s);
    // `local` ends with this function, so the players must be pointed at Stats that outlive it.
    for (auto& p : side.players) p->recordInto(side.setup);
    if (std::find(ok.begin(), ok.end(), 0) != ok.end()) return false;
    // Counted from a reply rather than taken from run.stored, so the table shows when the two
    // servers list different numbers.
    side.storedListed = side.players[0]->retrieve(side.storedRoom()).size();
    return true;
}

// One turn of one call on one server: every client calls back to back for `seconds`.
void runTurn(Side& side, Call call, double seconds, const Comparison& run) {
    const size_t clients = side.players.size();
    std::vector<Stats> local(clients);
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    eachClient(clients, [&](size_t i) {
        Player& p = *side.players[i];
        p.recordInto(local[i]);
        // The time is looked at before a call, so the last one may finish after `end`; hence the
        // measured time, not `seconds`, is added below.
        while (Clock::now() < end) {
            if (call == kSend) {
                // The count carries over from round to round, so the sends keep moving through the
                // rooms. With 50 clients and 500 rooms, client 3 sends to room 3, then 53, and is
                // back at room 3 on its eleventh send.
                const long n = side.sent[i]++;
                p.send(side.room("send", (n * long(clients) + long(i)) % run.rooms), p.id(), "Next",
                       {{"Next", "row_" + std::to_string(n)}});
            } else if (call == kRetrieve) {
                p.retrieve(side.room("retrieve", long(i)));
            } else if (call == kDelete) {
                const std::string room = side.room("delete", long(i));
                // Each delete needs a message to delete. The send's latency stays out of the row,
                // but its time lowers the row's requests per second.
                p.remove(room, {p.send(room, p.id(), "Next", {{"Next", "row"}})});
            } else {
                p.retrieve(side.storedRoom());
            }
        }
        // The turn's `local` is about to go, so the player is pointed back at the Side's own
        // Stats.
        p.recordInto(side.setup);
    });
    side.seconds[call] += std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto& s : local) side.calls[call].merge(s);
}

struct Figures {
    double perSecond = 0, p50 = 0, p99 = 0;
    int errors = 0;
};

// Looking up the latencies adds an empty entry when no call was recorded, which is why the Side is
// not const.
Figures figuresOf(Side& side, Call call) {
    Stats& stats = side.calls[call];
    auto& v = stats.latencies[rpcOf(call)];
    Figures f;
    f.perSecond = side.seconds[call] > 0 ? double(v.size()) / side.seconds[call] : 0;
    f.p50 = percentile(v, 50);
    f.p99 = percentile(v, 99);
    f.errors = stats.errorCount();  // the delete's own sends count for its row too
    return f;
}

// A's figure over B's, so 3000 against 2000 gives "1.50". Above 1 is good for A in requests per
// second and bad for A in p99.
std::string ratio(double a, double b) {
    if (b <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", a / b);
    return text;
}

void printTable(std::array<Side, 2>& sides, const Comparison& run) {
    std::printf("compare: %d clients, %.1f s a call on each server in %d rounds (A, B, A, B, ...)\n",
                run.clients, run.duration, run.rounds);
    for (const auto& side : sides)
        std::printf("  %s: %s\n", side.label.c_str(), side.server.hostPort().c_str());
    std::printf("  %-26s %9s %8s %8s %6s %9s %8s %8s %6s %9s %9s\n", "call", "A req/s", "A p50", "A p99",
                "A err", "B req/s", "B p50", "B p99", "B err", "req/s A/B", "p99 A/B");
    for (int c = 0; c < kCallCount; ++c) {
        const Call call = Call(c);
        const Figures a = figuresOf(sides[0], call), b = figuresOf(sides[1], call);
        std::printf("  %-26s %9.0f %8.2f %8.2f %6d %9.0f %8.2f %8.2f %6d %9s %9s\n",
                    titleOf(call, run).c_str(), a.perSecond, a.p50, a.p99, a.errors, b.perSecond, b.p50,
                    b.p99, b.errors, ratio(a.perSecond, b.perSecond).c_str(), ratio(a.p99, b.p99).c_str());
    }
    std::printf("  (latencies in ms; a retrieve of the %d-message room lists %zu messages on A, %zu on B)\n",
                run.stored, sides[0].storedListed, sides[1].storedListed);
    for (auto& side : sides) {
        // Merged into a copy, so that the setup's own error count can still be printed apart.
        Stats all = side.setup;
        for (const auto& s : side.calls) all.merge(s);
        if (all.renewed)
            std::printf("  %s: %d calls met an expired session and were made again after authenticating\n",
                        side.label.c_str(), all.renewed);
        if (side.setup.errorCount())
            std::printf("  %s: %d errors while authenticating and filling the rooms\n", side.label.c_str(),
                        side.setup.errorCount());
        for (const auto& e : all.errorSamples) std::printf("  %s error: %s\n", side.label.c_str(), e.c_str());
    }
}

}  // namespace

int compare(const Comparison& run) {
    std::array<Side, 2> sides;
    sides[0].server = run.first;
    sides[0].label = "A";
    sides[1].server = run.second;
    sides[1].label = "B";
    for (auto& side : sides) {
        if (!prepare(side, run)) {
            std::printf("compare: the clients could not all authenticate on %s (%s)\n", side.label.c_str(),
                        side.server.hostPort().c_str());
            for (const auto& e : side.setup.errorSamples)
                std::printf("  %s error: %s\n", side.label.c_str(), e.c_str());
            // At least 1, so that a run that could not start is not taken for one without errors.
            return std::max(1, side.setup.errorCount());
        }
    }
    const int rounds = std::max(1, run.rounds);
    // The duration is split over the rounds: 10 s in 5 rounds makes turns of 2 s. Four calls on
    // two servers then take about 80 s in all.
    const double turn = run.duration / rounds;
    // The servers are the innermost loop, so A and B run the same call right after each other and
    // a slow spell of the machine is less likely to fall on one of them alone.
    for (int r = 0; r < rounds; ++r)
        for (int c = 0; c < kCallCount; ++c)
            for (auto& side : sides) runTurn(side, Call(c), turn, run);
    printTable(sides, run);
    // Errors of the setup count too, not just those of the table's rows.
    int errors = 0;
    for (const auto& side : sides) {
        errors += side.setup.errorCount();
        for (const auto& s : side.calls) errors += s.errorCount();
    }
    return errors;
}

}  // namespace brightfield::hub::load
