/*
 * Runs two game processes as devices 0 and 1, each in its own folder "a" or "b" below the pair's
 * directory. start() writes the settings and launches both; after that the tests follow the games
 * only through files, as log() and output() read game.log and output.txt afresh on each call.
 * waitForLog() polls that log for progress, and wait() collects the exit codes. firstStoryRoom()
 * needs no running game, as it reads the catalogue from the content source.
 */
#include "partner_pair.h"
#include "../support/log_file.h"

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace stress {

namespace {

using Clock = std::chrono::steady_clock;

// The cast is needed because a fractional count of seconds does not convert implicitly to the
// clock's integer ticks.
Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

PartnerPair::PartnerPair(fs::path dir, uint16_t port, std::string serverKey, std::string tag)
    : dir_(std::move(dir)), port_(port), key_(std::move(serverKey)), tag_(std::move(tag)) {}

// Starts A before B and returns false at the first game that fails to start, so B is not tried
// when A fails.
bool PartnerPair::start() {
    const char* scripts[2] = {"partner_invite_a.txt", "partner_accept_b.txt"};
    const char* names[2] = {"a", "b"};
    for (int i = 0; i < 2; ++i) {
        const fs::path d = dir_ / names[i];
        fs::create_directories(d / "data");
        std::ofstream settings(d / "settings.toml");
        settings << "[game_server]\nprotocol = \"http\"\nhost = \"127.0.0.1\"\nport = " << port_
                 << "\nserver_key = \"" << key_ << "\"\ninbox_timeout = 10\n"
                 << "[image_host]\nbase_url = \"http://127.0.0.1:" << port_ << "\"\n"
                 << "[analytics]\nurl = \"http://127.0.0.1:" << port_ << "/analytics\"\n"
                 << "[hub]\nembedded = false\n"
                 // Each device waits untouched for the other as long as it takes.
                 << "[kiosk]\nidle_seconds = 0\n";
        // Closing flushes the settings to disk before the game that reads them is launched.
        settings.close();
        // A log left by an earlier run would let logged() find text this game never wrote. A
        // missing file is no error here.
        std::remove((d / "game.log").c_str());
        if (!games_[i].start(
                {BF_GAME_PROGRAM, "--script", std::string(BF_E2E_DIR) + "/" + scripts[i], "--settings",
                 (d / "settings.toml").string(), "--data-dir", (d / "data").string(), "--device-id",
                 "stress-tablet-" + std::string(names[i]) + "-" + tag_, "--camera", "synthetic", "--shots",
                 (d / "shots").string(), "--log", (d / "game.log").string(), "--seconds", "420"},
                testsupport::inheritedEnvironment(
                    {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "LANG=C", "LC_ALL=C"}),
                d, d / "output.txt"))
            return false;
    }
    return true;
}

std::pair<int, int> PartnerPair::wait(double timeoutSeconds) {
    const auto deadline = after(timeoutSeconds);
    // Both waits share one deadline: with 420 seconds, if A ends after 300, B has 120 left. The
    // clamp at zero keeps B's share from going negative when A used up all of it.
    int a = games_[0].wait(std::max(0.0, std::chrono::duration<double>(deadline - Clock::now()).count()));
    int b = games_[1].wait(std::max(0.0, std::chrono::duration<double>(deadline - Clock::now()).count()));
    return {a, b};
}

std::string PartnerPair::log(int device) const {
    return testsupport::readLogFile(dir_ / (device == 0 ? "a" : "b") / "game.log");
}

std::string PartnerPair::output(int device) const {
    return readText(dir_ / (device == 0 ? "a" : "b") / "output.txt");
}

bool PartnerPair::waitForLog(int device, const std::string& text, double timeoutSeconds) {
    const auto deadline = after(timeoutSeconds);
    while (Clock::now() < deadline) {
        if (logged(device, text)) return true;
        // The game may write the text and exit between the check above and this one, so the log of
        // an ended game is read once more before giving up.
        if (!games_[device].running()) return logged(device, text);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

std::string PartnerPair::firstStoryRoom() {
    // With exceptions turned off, a missing or malformed catalogue parses to a discarded value,
    // which fails the is_object() test below and gives an empty room name.
    nlohmann::json catalogue =
        nlohmann::json::parse(readText(fs::path(BF_CONTENT_SOURCE) / "catalogue.json"), nullptr, false);
    // Indexing the non-const object with an absent key inserts null, so a catalogue without
    // "scenarios" fails is_array() instead of throwing.
    if (!catalogue.is_object() || !catalogue["scenarios"].is_array() || catalogue["scenarios"].empty())
        return {};
    const auto& first = catalogue["scenarios"][0];
    return first.is_object() && first.contains("scenario") && first["scenario"].is_string()
               ? first["scenario"].get<std::string>()
               : std::string();
}

}  // namespace stress
