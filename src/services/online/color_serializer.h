#pragma once
// The colour text form of partner messages: eight upper-case hexadecimal digits RRGGBBAA.
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/color.h"

class ColorSerializer {
public:
    // Each channel times 255, to the nearest integer (an exact half to the even one),
    // clamped to 0..255; no "#". (1, 0.5, 0, 1) gives "FF8000FF".
    static std::string ColorToString(const platform::Color& color);

    // "#" + text read as an HTML-style hexadecimal colour: "#RGB", "#RGBA", "#RRGGBB"
    // (opaque) or "#RRGGBBAA", digits of either case; each channel is its byte / 255.
    // Anything else (the empty text, names, a "#" already in front) gives (0, 0, 0, 0).
    static platform::Color StringToColor(std::string_view text);
    // The same reading, with nullopt for a text that cannot be read.
    static std::optional<platform::Color> TryStringToColor(std::string_view text);
};
