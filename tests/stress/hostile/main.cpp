// stress_hostile_peer: a hostile player against a game server.
//
//   stress_hostile_peer [--url http://127.0.0.1:7350] [--key KEY] [--group NAME]...
//       runs the attacks on the server alone (every group, or the named ones)
//   stress_hostile_peer [--url ...] [--key KEY] --room ROOM --seconds S
//       disturbs the room where real games play, for S seconds
// Prints every check that failed; exits 1 when one did, 2 on a usage error.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "hostile.h"

int main(int argc, char** argv) {
    hostile::Address address;
    std::vector<std::string> groups;
    std::string room;
    double seconds = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--url") {
            if (!brightfield::hub::client::parseServerUrl(value, address)) {
                std::fprintf(stderr, "stress_hostile_peer: --url wants http://HOST:PORT, not \"%s\"\n",
                             value.c_str());
                return 2;
            }
        } else if (flag == "--key") {
            address.serverKey = value;
        } else if (flag == "--group") {
            groups.push_back(value);
        } else if (flag == "--room") {
            room = value;
        } else if (flag == "--seconds") {
            seconds = std::stod(value);
        } else {
            std::fprintf(stderr, "stress_hostile_peer: unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    if (argc % 2 == 0) {
        std::fprintf(stderr,
                     "usage: stress_hostile_peer [--url URL] [--key KEY] [--group NAME]... | --room ROOM "
                     "--seconds S\n");
        return 2;
    }
    hostile::Findings findings;
    if (!room.empty()) {
        hostile::Disturbance disturbance;
        disturbance.room = room;
        std::thread timer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(seconds * 1000)));
            disturbance.stop = true;
        });
        hostile::disturbRoom(address, disturbance, findings);
        timer.join();
    } else {
        for (const auto& group : hostile::serverGroups()) {
            bool wanted = groups.empty();
            for (const auto& g : groups) wanted = wanted || g == group.name;
            if (!wanted) continue;
            const size_t before = findings.violations.size();
            group.run(address, findings);
            findings.check(hostile::healthy(address), std::string("the server answers after ") + group.name);
            std::printf("%-10s %s\n", group.name, findings.violations.size() == before ? "held" : "FAILED");
        }
    }
    for (const auto& v : findings.violations) std::printf("  violation: %s\n", v.c_str());
    std::printf("%d checks, %zu violations\n", findings.probes, findings.violations.size());
    return findings.violations.empty() ? 0 : 1;
}
