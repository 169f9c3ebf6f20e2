/*
 * Writes each channel as two hexadecimal digits in r, g, b, a order; reading is left to
 * Color::fromHex.
 */
#include "services/online/color_serializer.h"

#include <cmath>

#include "platform/base/hex.h"

std::string ColorSerializer::ColorToString(const platform::Color& color) {
    std::string out;
    for (float component : {color.r, color.g, color.b, color.a}) {
        float scaled = component * 255.0f;
        float rounded = 0.0f;
        // NaN skips the rounding and is written as 00.
        if (!std::isnan(scaled)) {
            float low = std::floor(scaled);
            float diff = scaled - low;
            // 0.5 scales to 127.5: low is 127, an odd number, so it goes up to 128.
            bool up = diff > 0.5f || (diff == 0.5f && std::fmod(low, 2.0f) != 0.0f);
            rounded = up ? low + 1.0f : low;
        }
        // Clamping comes before the cast, which is undefined for values that do not fit an int.
        int byte = rounded <= 0.0f ? 0 : rounded >= 255.0f ? 255 : static_cast<int>(rounded);
        platform::appendHexByte(out, static_cast<unsigned char>(byte), true);
    }
    return out;
}

platform::Color ColorSerializer::StringToColor(std::string_view text) {
    return TryStringToColor(text).value_or(platform::Color{0, 0, 0, 0});
}

std::optional<platform::Color> ColorSerializer::TryStringToColor(std::string_view text) {
    return platform::Color::fromHex("#" + std::string(text));
}
