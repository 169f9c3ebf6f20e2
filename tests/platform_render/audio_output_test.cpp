#include "platform/devices/audio_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/base/log.h"
#include "platform/sdl/audio_output_sdl.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A mono 16-bit PCM WAV of `seconds` of a quiet tone.
std::string writeWav(const fs::path& path, float seconds, int rate = 22050) {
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
    for (uint32_t i = 0; i < samples; ++i) u16(static_cast<uint16_t>((i % 50) * 40));
    return path.string();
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

}  // namespace
