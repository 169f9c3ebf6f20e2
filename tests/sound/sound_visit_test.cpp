// A visit as a player hears it: the game program plays sound_visit.txt against a hub on a
// loopback port, in a window on SDL's dummy video driver (so its clock and its sound follow
// the wall clock, as on a tablet) with SDL's disk audio driver writing everything the sound
// card would get to a file. The recording never reaches full scale and the music is heard
// all through. The run prints the recording's figures (length, peak, RMS, full-scale samples);
// with BF_SOUND_KEEP set it keeps the recording (visit.raw) and the game's log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

#include "../support/child_process.h"
#include "../support/hub_settings.h"
#include "../support/log_file.h"
#include "hub/hub.h"
#include "platform/io/resources.h"
#include "sound_measures.h"

namespace fs = std::filesystem;
using namespace soundtest;

namespace {

std::string readText(const fs::path& path) { return platform::Resources::readFile(path).value_or(""); }

// What SDL's disk driver wrote: raw interleaved samples in the format the game opened the
// device with, which it names in its log ("Audio: output 44100 Hz, 2 channels, f32").
struct Recording {
    Clip clip;
    size_t fullScale = 0;  // samples at full scale: +-1.0 in float, 32767 or -32768 in 16 bits
    std::string error;
};

Recording readRecording(const fs::path& raw, const std::string& log) {
    Recording r;
    std::smatch m;
    if (!std::regex_search(log, m, std::regex(R"(Audio: output (\d+) Hz, (\d+) channels, (\w+))"))) {
        r.error = "the game opened no sound device";
        return r;
    }
    r.clip.rate = std::stoi(m[1]);
    r.clip.channels = std::stoi(m[2]);
    const std::string bytes = readText(raw);
    if (m[3] == "f32") {
        r.clip.samples.resize(bytes.size() / sizeof(float));
        std::memcpy(r.clip.samples.data(), bytes.data(), r.clip.samples.size() * sizeof(float));
        for (float v : r.clip.samples) r.fullScale += std::fabs(v) >= 1.0f;
    } else if (m[3] == "s16") {
        std::vector<int16_t> s(bytes.size() / 2);
        std::memcpy(s.data(), bytes.data(), s.size() * 2);
        for (int16_t v : s) {
            r.clip.samples.push_back(float(v) / 32768.0f);
            r.fullScale += v == 32767 || v == -32768;
        }
    } else {
        r.error = "an output format this test does not read: " + m[3].str();
    }
    return r;
}

class SoundVisit : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("bf_sound_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "game");
        brightfield::hub::Options options;
        options.port = 0;
        options.dataDir = (dir / "hub").string();
        options.serverKey = "soundkey12";
        options.logSink = [](std::string_view) {};
        port = hub.start(options);
        ASSERT_TRUE(testsupport::writeHubSettings(dir / "settings.toml", port, options.serverKey));
    }
    void TearDown() override {
        hub.stop();
        // Kept for a listen (BF_SOUND_KEEP) or when something failed.
        if (!HasFailure() && !std::getenv("BF_SOUND_KEEP")) fs::remove_all(dir);
        else std::printf("sound visit files kept in %s\n", dir.c_str());
    }

    // Plays the script with the disk audio driver writing to `raw`; the exit code.
    int play(const fs::path& raw) {
        std::vector<std::string> args = {BF_GAME_PROGRAM,
                                         "--script",
                                         std::string(BF_SOUND_DIR) + "/sound_visit.txt",
                                         "--settings",
                                         (dir / "settings.toml").string(),
                                         "--data-dir",
                                         (dir / "game").string(),
                                         "--device-id",
                                         "sound-tablet",
                                         "--camera",
                                         "synthetic",
                                         "--log",
                                         (dir / "game.log").string(),
                                         "--seconds",
                                         "240"};
        std::vector<std::string> env;
        for (auto& v : testsupport::headlessGameEnvironment({"LANG=C.UTF-8"}))
            if (v.rfind("SDL_AUDIODRIVER=", 0) != 0) env.push_back(std::move(v));
        env.push_back("SDL_AUDIODRIVER=disk");
        env.push_back("SDL_DISKAUDIOFILE=" + raw.string());
        testsupport::ChildProcess game;
        if (!game.start(std::move(args), std::move(env), {}, dir / "game.out")) return -1;
        return game.wait(300);
    }

    brightfield::hub::Hub hub;
    fs::path dir;
    uint16_t port = 0;
};

}  // namespace

TEST_F(SoundVisit, TheMixNeverReachesFullScaleAndTheMusicPlaysThroughout) {
    const fs::path raw = dir / "visit.raw";
    const int exitCode = play(raw);
    const std::string log = testsupport::readLogFile(dir / "game.log");
    ASSERT_EQ(exitCode, 0) << readText(dir / "game.out") << log;
    const Recording r = readRecording(raw, log);
    ASSERT_TRUE(r.error.empty()) << r.error << "\n" << log;
    ASSERT_GT(r.clip.seconds(), 5.0) << "the recording is too short";
    const std::vector<float> x = mono(r.clip);
    std::printf("sound visit: %.1f s, peak %.2f dBFS, RMS %.2f dBFS, %zu samples at full scale\n",
                r.clip.seconds(), decibels(peak(r.clip.samples)), decibels(rms(r.clip.samples)), r.fullScale);

    EXPECT_EQ(r.fullScale, 0u) << "the mix clipped";

    // The music: from its start (the language screen) nearly every half second holds the
    // low notes of its bass or pad, which the effects hardly have (only the music's stop for
    // a story's consequences leaves a short gap). The loops have no gaps of their own, and a
    // cross-fade's two volumes add up to the full one.
    const auto low = envelope(lowPass(x, r.clip.rate, 350), r.clip.rate, 0.5);
    const double heard = std::pow(10.0, -60.0 / 20);
    size_t first = 0;
    while (first < low.size() && low[first] < heard) ++first;
    ASSERT_LT(first, low.size()) << "no music in the whole visit";
    size_t withMusic = 0, halves = 0;
    for (size_t i = first; i + 1 < low.size(); ++i, ++halves)
        withMusic += low[i] >= heard;  // the last may be cut
    std::printf("sound visit: music in %zu of %zu half seconds from its start\n", withMusic, halves);
    EXPECT_GE(double(withMusic), 0.9 * double(halves)) << "the music stopped";
    EXPECT_GT(decibels(rms(x)), -40) << "the visit is hardly audible";
}
