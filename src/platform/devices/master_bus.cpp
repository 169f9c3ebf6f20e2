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
      release_(1.0f - std::exp(-1.0f / (kReleaseSeconds * float(std::max(rate, 1))))) {}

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
        // The gain the ceiling needs for this frame: taken at once when it is lower than the
        // present one, approached gradually when it is higher.
        const float needed = peak > MixHeadroom::ceiling ? MixHeadroom::ceiling / peak : 1.0f;
        limit_ = std::min(needed, limit_ + (1.0f - limit_) * release_);
        if (limit_ > 0.9999f) limit_ = 1.0f;  // let go entirely once the change is inaudible
        if (limit_ < 1.0f) {
            ++limitedFrames_;
            for (int c = 0; c < channels_; ++c) frame[c] = std::clamp(frame[c] * limit_, -MixHeadroom::ceiling, MixHeadroom::ceiling);
        }
    }
}

}  // namespace platform
