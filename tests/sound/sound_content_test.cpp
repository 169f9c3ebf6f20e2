// The content's sounds as the build makes them: the music loops share one loudness and loop
// without a gap or a click, every sound stays within the levels the game's mix leaves room
// for, the whistle trills and the applause is many people clapping out of step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numeric>

#include "platform/devices/master_bus.h"
#include "sound_measures.h"

namespace fs = std::filesystem;
using namespace soundtest;

namespace {

const fs::path kSounds = fs::path(BF_BUILT_CONTENT) / "sounds";

// The built sounds whose names start with `prefix`, by name.
std::map<std::string, Clip> sounds(const std::string& prefix) {
    std::map<std::string, Clip> out;
    for (const auto& entry : fs::directory_iterator(kSounds)) {
        const std::string name = entry.path().stem().string();
        if (entry.path().extension() == ".wav" && name.rfind(prefix, 0) == 0)
            out[name] = readWav(entry.path().string());
    }
    return out;
}

Clip sound(const std::string& name) { return readWav((kSounds / (name + ".wav")).string()); }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double spread(const std::vector<double>& v) {
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    double sum = 0;
    for (double x : v) sum += (x - mean) * (x - mean);
    return std::sqrt(sum / double(v.size()));
}

// The middle of a clip, without its attack and decay.
std::vector<float> body(const Clip& clip, double trim) {
    return slice(mono(clip), clip.rate, trim, clip.seconds() - trim);
}

}  // namespace

TEST(SoundContent, MusicTracksShareOneLoudness) {
    auto music = sounds("BGM_");
    ASSERT_GE(music.size(), 5u);
    double lo = 1e9, hi = -1e9;
    std::string quietest, loudest;
    for (const auto& [name, clip] : music) {
        ASSERT_TRUE(clip.ok()) << name;
        const double l = loudness(mono(clip), clip.rate);
        std::printf("%-16s %6.2f LUFS  peak %6.2f dBFS\n", name.c_str(), l, decibels(peak(clip.samples)));
        if (l < lo) lo = l, quietest = name;
        if (l > hi) hi = l, loudest = name;
    }
    EXPECT_LE(hi - lo, 1.5) << loudest << " is " << hi - lo << " LU louder than " << quietest;
}

TEST(SoundContent, MusicLoopsRunToBothEndsAndJoinSmoothly) {
    for (const auto& [name, clip] : sounds("BGM_")) {
        ASSERT_TRUE(clip.ok()) << name;
        const auto x = mono(clip);
        const Edges e = quietEdges(x, clip.rate);
        EXPECT_LE(e.lead, 0.020) << name << " starts with " << e.lead * 1000 << " ms of silence";
        EXPECT_LE(e.trail, 0.020) << name << " ends with " << e.trail * 1000 << " ms of silence";
        // Where the loop turns round, the step from the last sample to the first is no
        // bigger than the steps within the track: no click.
        std::vector<double> steps;
        for (size_t i = 1; i < x.size(); ++i) steps.push_back(std::fabs(double(x[i]) - x[i - 1]));
        std::nth_element(steps.begin(), steps.begin() + long(steps.size() * 99 / 100), steps.end());
        const double usual = steps[steps.size() * 99 / 100];
        EXPECT_LE(std::fabs(double(x.front()) - x.back()), usual) << name << " clicks where it loops";
    }
}

TEST(SoundContent, SoundsStayWithinTheMixHeadroom) {
    for (const auto& [prefix, limit] :
         {std::pair{"BGM_", platform::MixHeadroom::musicPeak}, {"SFX_", platform::MixHeadroom::effectPeak}}) {
        auto clips = sounds(prefix);
        ASSERT_FALSE(clips.empty()) << prefix;
        for (const auto& [name, clip] : clips) {
            ASSERT_TRUE(clip.ok()) << name;
            EXPECT_LE(peak(clip.samples), limit * 1.001)
                << name << " peaks at " << decibels(peak(clip.samples));
        }
    }
}

TEST(SoundContent, TheWhistleTrillsNearThreeKilohertz) {
    const Clip whistle = sound("SFX_Whistle");
    ASSERT_TRUE(whistle.ok());
    const auto x = body(whistle, 0.05);
    std::vector<double> pitch;
    for (double f : pitchTrack(x, whistle.rate, 0.004))
        if (f > 0) pitch.push_back(f);
    ASSERT_GT(pitch.size(), 100u);
    const double centre = median(pitch);
    std::printf("whistle: pitch %.0f Hz, swings %.0f Hz, pitch periodicity %.2f, loudness periodicity %.2f\n",
                centre, spread(pitch), periodicity(pitch, 100),
                periodicity(envelope(x, whistle.rate, 0.004), 100));
    EXPECT_GE(centre, 2500);
    EXPECT_LE(centre, 3500);
    // A trill: the pitch swings, and not to one steady beat; neither does the loudness.
    EXPECT_GE(spread(pitch), 80) << "a steady tone";
    EXPECT_LT(periodicity(pitch, 100), 0.5);
    EXPECT_LT(periodicity(envelope(x, whistle.rate, 0.004), 100), 0.5);
    // A short attack and decay: within 30 ms of each end the whistle is at half its loudness.
    const auto env = envelope(mono(whistle), whistle.rate, 0.005);
    const double loud = median(env);
    const auto half = [&](double e) { return e >= loud / 2; };
    EXPECT_LE(std::find_if(env.begin(), env.end(), half) - env.begin(), 6) << "a slow attack";
    EXPECT_LT(env.back(), loud / 10) << "no decay";
}

TEST(SoundContent, TheApplauseIsManyClapsOutOfStep) {
    const Clip applause = sound("SFX_Applause");
    ASSERT_TRUE(applause.ok());
    const auto x = body(applause, 0.3);
    const auto env = envelope(x, applause.rate, 0.005);
    // Claps: the level in 5 ms frames jumps about (a steady hiss keeps an even one) ...
    std::vector<double> sorted = env;
    std::sort(sorted.begin(), sorted.end());
    const double high = sorted[sorted.size() * 9 / 10], low = sorted[sorted.size() / 10];
    // ... and has no single period (a pulsed noise has one).
    const double period = periodicity(env, 100);
    std::printf("applause: 90th / 10th percentile of the 5 ms level %.1f, periodicity %.2f\n", high / low,
                period);
    EXPECT_GE(high / low, 2.0) << "an even noise";
    EXPECT_LT(period, 0.3) << "a regular pulse";
}
