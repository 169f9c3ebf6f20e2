#include "platform/devices/master_bus.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

constexpr float kReleaseSeconds = 0.08f;  // the limiter lets go over about this long

}  // namespace

MasterBus::MasterBus(int channels, int rate, float gain)
    : channels_(std::max(channels, 1)),
      gain_(std::clamp(gain, 0.0f, 1.0f)),
      keep_(std::exp(-1.0f / (kReleaseSeconds * float(std::max(rate, 1))))) {}

void MasterBus::process(float* samples, std::size_t frames) {
    for (std::size_t f = 0; f < frames; ++f) {
        float* frame = samples + f * std::size_t(channels_);
        float peak = 0;
        for (int c = 0; c < channels_; ++c) {
            float& s = frame[c];
            // A sample that is not a number (a broken source) is dropped, not passed on.
            s = std::isfinite(s) ? s * gain_ : 0.0f;
            peak = std::max(peak, std::fabs(s));
        }
        // The turn-down the ceiling needs for this frame: taken at once when it is more than
        // the present one, which otherwise fades away gradually.
        const float needed = peak > MixHeadroom::ceiling ? 1.0f - MixHeadroom::ceiling / peak : 0.0f;
        reduction_ = std::max(needed, reduction_ * keep_);
        if (reduction_ < 1e-5f) reduction_ = 0;  // let go entirely once the change is inaudible
        if (reduction_ > 0) {
            ++limitedFrames_;
            const float g = 1.0f - reduction_;
            for (int c = 0; c < channels_; ++c)
                frame[c] = std::clamp(frame[c] * g, -MixHeadroom::ceiling, MixHeadroom::ceiling);
        }
    }
}

}  // namespace platform
