#pragma once
// Two game processes playing the end-to-end partner scripts (tests/e2e/partner_invite_a.txt
// and partner_accept_b.txt) against a game server on loopback, as the partner tests run
// them: a window on SDL's dummy video driver, so each game's clock is the wall clock, their
// own device ids, data folders, settings and logs.
#include <filesystem>
#include <string>
#include <vector>

#include "../support/child_process.h"

namespace stress {

namespace fs = std::filesystem;

using Program = testsupport::ChildProcess;

// The text of a file ("" when it cannot be read).
std::string readText(const fs::path& path);

class PartnerPair {
public:
    // Games on the server at 127.0.0.1:port with that key; the hub at the same address also
    // hosts their pictures and takes their analytics. `tag` makes the device ids unique.
    PartnerPair(fs::path dir, uint16_t port, std::string serverKey, std::string tag);

    bool start();
    // Both exit codes (see Program::wait), after at most timeoutSeconds in all.
    std::pair<int, int> wait(double timeoutSeconds);
    std::string log(int device) const;  // 0: A, 1: B
    std::string output(int device) const;
    bool logged(int device, const std::string& text) const {
        return log(device).find(text) != std::string::npos;
    }
    // Until device's log holds text (false after timeoutSeconds or when it ended without it).
    bool waitForLog(int device, const std::string& text, double timeoutSeconds);

    // The room both play in: the scenario sheet of the catalogue's first story.
    static std::string firstStoryRoom();

private:
    fs::path dir_;
    uint16_t port_;
    std::string key_, tag_;
    Program games_[2];
};

}  // namespace stress
