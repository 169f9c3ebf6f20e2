#pragma once
// Colours: `Color` holds four floats in 0..1 (the game's colour type), `Color32` four bytes
// (pixels). Text forms: "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" and a few names.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/base/hex.h"

namespace platform {

struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend constexpr bool operator==(const Color32&, const Color32&) = default;
};

struct Color {
    float r = 0, g = 0, b = 0, a = 0;

    friend constexpr bool operator==(const Color&, const Color&) = default;

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }

    static constexpr Color from32(Color32 c) {
        return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
    }
    Color32 to32() const {
        auto byte = [](float v) {
            return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        };
        return {byte(r), byte(g), byte(b), byte(a)};
    }
    Color withAlpha(float alpha) const { return {r, g, b, alpha}; }
    // Component-wise product (a tint applied to a colour).
    Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }

    // "#RGB", "#RGBA", "#RRGGBB" (opaque) or "#RRGGBBAA", hex digits of either case.
    // Anything else: nullopt.
    static std::optional<Color> fromHex(std::string_view text);
    // A hex form as above, or a colour name: black, blue, clear, cyan, gray, grey, green,
    // magenta, orange, purple, red, white, yellow (lower case, as rich-text tags write them).
    static std::optional<Color> parse(std::string_view text);
};

inline std::optional<Color32> hexToColor32(std::string_view text) {
    if (text.empty() || text.front() != '#') return std::nullopt;
    text.remove_prefix(1);
    uint8_t v[4] = {0, 0, 0, 255};
    if (text.size() == 3 || text.size() == 4) {
        for (size_t i = 0; i < text.size(); ++i) {
            int n = hexDigitValue(text[i]);
            if (n < 0) return std::nullopt;
            v[i] = static_cast<uint8_t>(n * 17);
        }
    } else if (text.size() == 6 || text.size() == 8) {
        for (size_t i = 0; i < text.size() / 2; ++i) {
            int hi = hexDigitValue(text[2 * i]), lo = hexDigitValue(text[2 * i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            v[i] = static_cast<uint8_t>(hi * 16 + lo);
        }
    } else {
        return std::nullopt;
    }
    return Color32{v[0], v[1], v[2], v[3]};
}

inline std::optional<Color> Color::fromHex(std::string_view text) {
    auto c = hexToColor32(text);
    if (!c) return std::nullopt;
    return from32(*c);
}

inline std::optional<Color> Color::parse(std::string_view text) {
    if (!text.empty() && text.front() == '#') return fromHex(text);
    struct Named {
        std::string_view name;
        Color color;
    };
    static constexpr Named names[] = {
        {"black", {0, 0, 0, 1}},
        {"blue", {0, 0, 1, 1}},
        {"clear", {0, 0, 0, 0}},
        {"cyan", {0, 1, 1, 1}},
        {"gray", {0.5f, 0.5f, 0.5f, 1}},
        {"grey", {0.5f, 0.5f, 0.5f, 1}},
        {"green", {0, 1, 0, 1}},
        {"magenta", {1, 0, 1, 1}},
        {"orange", {1, 0.5f, 0, 1}},
        {"purple", {0.63f, 0.13f, 0.94f, 1}},
        {"red", {1, 0, 0, 1}},
        {"white", {1, 1, 1, 1}},
        {"yellow", {1, 0.92f, 0.016f, 1}},
    };
    for (const auto& n : names)
        if (n.name == text) return n.color;
    return std::nullopt;
}

}  // namespace platform
