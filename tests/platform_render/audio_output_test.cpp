#include "platform/devices/audio_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/base/log.h"
#include "platform/devices/master_bus.h"
#include "platform/sdl/audio_output_sdl.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A mono 16-bit PCM WAV of `seconds` of a tone: a quiet sawtooth, or with `level` a square
// wave of that peak (full scale 1).
std::string writeWav(const fs::path& path, float seconds, int rate = 22050, float level = 0) {
    const uint32_t samples = static_cast<uint32_t>(seconds * rate);
    const uint32_t dataBytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (uint32_t i = 0; i < samples; ++i) {
        const int loud = static_cast<int>(std::lround(level * 32767)) * ((i / 25) % 2 ? -1 : 1);
        u16(static_cast<uint16_t>(level > 0 ? loud : int(i % 50) * 40));
    }
    return path.string();
}

// Interleaved stereo frames of one value, through a master bus in buffers of `buffer` frames.
std::vector<float> throughBus(MasterBus& bus, float value, size_t frames, size_t buffer = 1024) {
    std::vector<float> x(frames * 2, value);
    for (size_t at = 0; at < frames; at += buffer)
        bus.process(x.data() + at * 2, std::min(buffer, frames - at));
    return x;
}

float largest(const std::vector<float>& x) {
    float m = 0;
    for (float v : x) m = std::max(m, std::fabs(v));
    return m;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("bf_audio_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        music_ = writeWav(dir_ / "music.wav", 0.5f);
        effect_ = writeWav(dir_ / "effect.wav", 0.1f);
        std::ofstream(dir_ / "broken.wav") << "RIFF....not a sound";
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    std::string music_, effect_;
};

TEST_F(AudioTest, WavLengthFromTheHeader) {
    EXPECT_NEAR(wavLength(music_), 0.5f, 1e-3);
    EXPECT_EQ(wavLength((dir_ / "broken.wav").string()), 0.0f);
    EXPECT_EQ(wavLength((dir_ / "missing.wav").string()), 0.0f);
}

TEST_F(AudioTest, SilentOutputKeepsTheSourceState) {
    SilentAudioOutput out;
    EXPECT_TRUE(out.isSilent());
    ASSERT_TRUE(out.loadClip("BGM_Main", music_));
    ASSERT_TRUE(out.loadClip("SFX_Next", effect_));
    EXPECT_FALSE(out.loadClip("SFX_Missing", (dir_ / "missing.wav").string()));
    EXPECT_TRUE(Log::contains("Audio: cannot read clip SFX_Missing"));
    EXPECT_NEAR(out.clipLength("BGM_Main"), 0.5f, 1e-3);

    ASSERT_TRUE(out.playChannel(1, "BGM_Main", true, 0.25f));
    auto s = out.channel(1);
    EXPECT_EQ(s.clip, "BGM_Main");
    EXPECT_TRUE(s.loop);
    EXPECT_TRUE(s.playing);
    EXPECT_FLOAT_EQ(s.volume, 0.25f);
    out.setVolume(1, 3.0f);
    EXPECT_FLOAT_EQ(out.channel(1).volume, 1.0f);
    out.update(10);
    EXPECT_TRUE(out.channel(1).playing);  // looping music goes on
    out.stopChannel(1);
    EXPECT_FALSE(out.channel(1).playing);
    EXPECT_EQ(out.channel(1).clip, "BGM_Main");

    // A clip that is not loaded changes nothing.
    EXPECT_FALSE(out.playChannel(1, "BGM_Unknown", true, 1));
    EXPECT_EQ(out.channel(1).clip, "BGM_Main");
    EXPECT_FALSE(out.channel(7).playing);

    // A clip played once ends after its length.
    ASSERT_TRUE(out.playChannel(2, "BGM_Main", false, 1));
    out.update(0.3f);
    EXPECT_TRUE(out.channel(2).playing);
    out.update(0.3f);
    EXPECT_FALSE(out.channel(2).playing);

    EXPECT_TRUE(out.playOneShot("SFX_Next", 0.5f));
    EXPECT_TRUE(out.playOneShot("SFX_Next", 1.0f));
    EXPECT_FALSE(out.playOneShot("SFX_Nothing", 1.0f));
    ASSERT_EQ(out.oneShots().size(), 2u);
    EXPECT_FLOAT_EQ(out.oneShots()[0].volume, 0.5f);
}

TEST(MasterBus, LeavesThePlannedLoudestMixUntouchedAndLimitsLouderOnes) {
    using H = MixHeadroom;
    const float planned = H::musicPeak + H::overlappingEffects * H::effectPeak;
    struct Case {
        const char* what;
        float in;
        bool limited;
    } cases[] = {
        {"one quiet sound", 0.1f, false},
        {"the music and two effects at their peaks", planned, false},
        {"the music and three effects", H::musicPeak + 3 * H::effectPeak, true},
        {"sixteen effects", 16 * H::effectPeak, true},
        {"a negative peak", -planned * 1.5f, true},
    };
    for (const auto& c : cases) {
        MasterBus bus(2, 44100);
        const auto out = throughBus(bus, c.in, 4410);
        EXPECT_LT(largest(out), H::ceiling + 1e-6f) << c.what;
        EXPECT_EQ(bus.limitedFrames() > 0, c.limited) << c.what;
        if (c.limited) {
            EXPECT_NEAR(std::fabs(out.back()), H::ceiling, 1e-4f) << c.what;
        } else {
            EXPECT_FLOAT_EQ(out.back(), c.in * bus.gain()) << c.what;
        }
    }
}

TEST(MasterBus, LetsGoAfterALoudMomentAndCarriesItsStateAcrossBuffers) {
    MasterBus whole(2, 44100), pieces(2, 44100);
    std::vector<float> a = throughBus(whole, 5.0f, 2000, 2000), b = throughBus(pieces, 5.0f, 2000, 7);
    const auto quietA = throughBus(whole, 0.2f, 44100, 44100), quietB = throughBus(pieces, 0.2f, 44100, 100);
    a.insert(a.end(), quietA.begin(), quietA.end());
    b.insert(b.end(), quietB.begin(), quietB.end());
    EXPECT_EQ(a, b);  // the same sound, however the device cuts it into buffers
    // Just after the loud part the quiet one is still held down; a second later it is not.
    EXPECT_LT(quietA.front(), 0.2f * whole.gain() * 0.5f);
    EXPECT_FLOAT_EQ(quietA.back(), 0.2f * whole.gain());
    EXPECT_FLOAT_EQ(whole.limiterGain(), 1.0f);
    // A sample that is not a number leaves as silence.
    std::vector<float> broken = {NAN, INFINITY, 0.1f, -0.1f};
    whole.process(broken.data(), 2);
    EXPECT_EQ(broken[0], 0.0f);
    EXPECT_EQ(broken[1], 0.0f);
    EXPECT_FLOAT_EQ(broken[2], 0.1f * whole.gain());
}

// What SDL_mixer sends to SDL's disk audio driver while `play` runs and for 300 ms after:
// interleaved float stereo at 44.1 kHz. Empty when the disk driver cannot open.
std::vector<float> recordOnDisk(const fs::path& dir, const std::function<void(SdlAudioOutput&)>& play) {
    const fs::path raw = dir / "device.raw";
    const char* before = std::getenv("SDL_AUDIODRIVER");
    const std::string driver = before ? before : "";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    if (auto out = SdlAudioOutput::open()) {
        EXPECT_TRUE(Log::contains("Audio: output 44100 Hz, 2 channels, f32"));
        play(*out);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    if (driver.empty()) ::unsetenv("SDL_AUDIODRIVER");
    else ::setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Many loud sounds at once: what the device gets stays under full scale, and is loud (the
// sum was limited, not lost or wrapped).
TEST_F(AudioTest, OverlappingLoudSoundsReachTheDeviceUnderFullScale) {
    const std::string loud = writeWav(dir_ / "loud.wav", 0.5f, 22050, 0.9f);
    const auto samples = recordOnDisk(dir_, [&](SdlAudioOutput& out) {
        ASSERT_TRUE(out.loadClip("BGM_Loud", loud));
        ASSERT_TRUE(out.playChannel(1, "BGM_Loud", true, 1.0f));
        ASSERT_TRUE(out.playChannel(2, "BGM_Loud", true, 1.0f));
        for (int i = 0; i < 6; ++i) {
            const std::string name = "SFX_Loud" + std::to_string(i);
            ASSERT_TRUE(out.loadClip(name, loud));
            ASSERT_TRUE(out.playOneShot(name, 1.0f));
        }
    });
    if (samples.empty()) GTEST_SKIP() << "no disk audio driver here";
    ASSERT_GT(samples.size(), 44100u / 10);
    EXPECT_LT(largest(samples), 1.0f);
    EXPECT_LE(largest(samples), MixHeadroom::ceiling + 1e-5f);
    EXPECT_GT(largest(samples), MixHeadroom::ceiling * 0.9f);
}

// One effect started several times at once sounds once, at its own level; two different
// ones add up.
TEST_F(AudioTest, TheSameEffectStartedTwiceAtOncePlaysOnce) {
    const std::string tone = writeWav(dir_ / "tone.wav", 0.2f, 44100, 0.9f);  // the device's rate
    for (const auto& [names, copies] : {std::pair{std::vector<std::string>{"SFX_A"}, 1.0f},
                                        {std::vector<std::string>{"SFX_A", "SFX_A", "SFX_A"}, 1.0f},
                                        {std::vector<std::string>{"SFX_A", "SFX_B"}, 2.0f}}) {
        const auto samples = recordOnDisk(dir_, [&](SdlAudioOutput& out) {
            ASSERT_TRUE(out.loadClip("SFX_A", tone));
            ASSERT_TRUE(out.loadClip("SFX_B", tone));
            for (const auto& name : names) EXPECT_TRUE(out.playOneShot(name, 1.0f));
        });
        if (samples.empty()) GTEST_SKIP() << "no disk audio driver here";
        EXPECT_NEAR(largest(samples), copies * 0.9f * MixHeadroom::masterGain(), 0.01f) << names.size();
    }
}

TEST_F(AudioTest, HeadlessRunsAreSilent) {
    auto out = openAudioOutput(false);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->isSilent());
}

TEST_F(AudioTest, MixerOutputOnTheDummyDevice) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    auto out = SdlAudioOutput::open();
    if (!out) GTEST_SKIP() << "no SDL audio driver here";
    EXPECT_FALSE(out->isSilent());
    ASSERT_TRUE(out->loadClip("BGM_Main", music_));
    ASSERT_TRUE(out->loadClip("SFX_Next", effect_));
    EXPECT_FALSE(out->loadClip("SFX_Broken", (dir_ / "broken.wav").string()));
    EXPECT_TRUE(Log::contains("Audio: cannot read clip SFX_Broken"));
    EXPECT_NEAR(out->clipLength("BGM_Main"), 0.5f, 0.01f);

    ASSERT_TRUE(out->playChannel(3, "BGM_Main", true, 0.5f));
    ASSERT_TRUE(out->playChannel(4, "BGM_Main", true, 0.0f));  // a second music source
    EXPECT_TRUE(out->channel(3).playing);
    EXPECT_TRUE(out->channel(4).playing);
    out->setVolume(4, 0.75f);
    EXPECT_FLOAT_EQ(out->channel(4).volume, 0.75f);
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(out->playOneShot("SFX_Next", 1.0f));  // overlap
    EXPECT_FALSE(out->playOneShot("SFX_Nothing", 1.0f));
    out->stopChannel(3);
    EXPECT_FALSE(out->channel(3).playing);
    EXPECT_TRUE(out->channel(4).playing);
    // Replacing a clip that is playing stops it first.
    ASSERT_TRUE(out->loadClip("BGM_Main", effect_));
    EXPECT_FALSE(out->channel(4).playing);
}

// A music track decoded whole is megabytes in the mixer's format: it goes once no channel
// plays it, and loads again for its next play; a short effect stays loaded.
TEST_F(AudioTest, ALongClipNoChannelPlaysIsFreedAndLoadsAgain) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    auto out = SdlAudioOutput::open();
    if (!out) GTEST_SKIP() << "no SDL audio driver here";
    const std::string track = writeWav(dir_ / "track.wav", 4.0f);
    ASSERT_TRUE(out->loadClip("BGM_Long", track));
    ASSERT_TRUE(out->loadClip("SFX_Next", effect_));
    ASSERT_TRUE(out->playChannel(1, "BGM_Long", true, 1.0f));
    ASSERT_TRUE(out->playChannel(2, "BGM_Long", true, 0.0f));  // cross-fading into itself
    ASSERT_TRUE(out->playChannel(3, "SFX_Next", true, 1.0f));
    out->stopChannel(1);
    EXPECT_TRUE(out->hasClip("BGM_Long"));  // channel 2 still plays it
    EXPECT_TRUE(out->channel(2).playing);
    out->stopChannel(2);
    EXPECT_FALSE(out->hasClip("BGM_Long"));
    out->stopChannel(3);
    EXPECT_TRUE(out->hasClip("SFX_Next"));
    EXPECT_FALSE(out->playChannel(1, "BGM_Long", true, 1.0f));  // a source loads it first
    ASSERT_TRUE(out->loadClip("BGM_Long", track));
    ASSERT_TRUE(out->playChannel(1, "BGM_Long", true, 1.0f));
    EXPECT_NEAR(out->clipLength("BGM_Long"), 4.0f, 0.01f);
    // A source going over to another clip lets the long one go as well.
    ASSERT_TRUE(out->playChannel(1, "SFX_Next", true, 1.0f));
    EXPECT_FALSE(out->hasClip("BGM_Long"));
    EXPECT_TRUE(out->channel(1).playing);
}

}  // namespace
