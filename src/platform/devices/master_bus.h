#pragma once
// The last stage of the mix, after every playing sound has been summed: one master gain for
// all of them, then a peak limiter, so the output never reaches full scale however many
// sounds overlap. The gain leaves room for the loudest moment the game plans for (the music
// at full volume and two effects at their peaks at once) below the limiter's ceiling, so the
// limiter only acts beyond that. Interleaved float samples, full scale 1.0; the limiter's
// state carries from one buffer to the next. One thread (the audio device's) calls process().
#include <cstddef>

namespace platform {

// The levels the headroom is planned for; the content's sounds are made to stay within them.
struct MixHeadroom {
    static constexpr float musicPeak = 0.5f;     // -6 dBFS: the loudest sample of any music track
    static constexpr float effectPeak = 0.708f;  // -3 dBFS: the loudest sample of any effect
    static constexpr int overlappingEffects = 2;
    static constexpr float ceiling = 0.891f;  // -1 dBFS: nothing leaves the mix louder
    // The master gain that keeps the planned sum under the ceiling, with 2 % to spare for the
    // mixer's volume steps and the resampler's overshoot.
    static constexpr float masterGain() {
        return ceiling / (musicPeak + overlappingEffects * effectPeak) * 0.98f;
    }
};

class MasterBus {
public:
    // `channels` interleaved channels at `rate` frames a second.
    MasterBus(int channels, int rate, float gain = MixHeadroom::masterGain());

    // Scales `frames` frames in place by the master gain and limits their peaks to the ceiling.
    void process(float* samples, std::size_t frames);

    float gain() const { return gain_; }
    // The limiter's present gain: 1 while it does nothing.
    float limiterGain() const { return 1.0f - reduction_; }
    // Frames the limiter has turned down so far.
    std::size_t limitedFrames() const { return limitedFrames_; }

private:
    int channels_;
    float gain_;
    float keep_;           // the share of the limiter's turn-down that is left after a frame
    float reduction_ = 0;  // the limiter's turn-down: 0 none, up to 1
    std::size_t limitedFrames_ = 0;
};

}  // namespace platform
