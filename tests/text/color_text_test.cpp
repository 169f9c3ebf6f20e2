/*
 * Pins down the conversion between a color of four float channels and its hex text, in both
 * directions. Writing is checked for rounding, clamping and digit order, reading for the accepted
 * lengths and for what unreadable text gives. The last test joins the two, so that what one writes
 * the other must read back.
 */
#include "services/online/color_serializer.h"

#include <gtest/gtest.h>

#include <limits>

using platform::Color;

namespace {

TEST(ColorText, ToEightUpperCaseDigits) {
    struct Case {
        Color color;
        const char* text;
    };
    // NaN compares false with both limits, so a clamp by comparison can let it through; that
    // channel must come out as 00.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& c :
         std::vector<Case>{{{1, 1, 1, 1}, "FFFFFFFF"},
                           {{0, 0, 0, 0}, "00000000"},
                           {{1, 0.5f, 0, 1}, "FF8000FF"},  // 127.5 -> 128, the even neighbour
                           {{0.5f / 255, 1.5f / 255, 2.5f / 255, 3.5f / 255}, "00020204"},  // halves to even
                           {{0.51f / 255, 1.49f / 255, 0, 1}, "010100FF"},
                           {{-0.2f, 1.7f, 2, -1}, "00FFFF00"},  // clamped
                           {{nan, 0.2f, 0.4f, 0.6f}, "00336699"},
                           {{10.0f / 255, 171.0f / 255, 205.0f / 255, 239.0f / 255}, "0AABCDEF"}})
        EXPECT_EQ(ColorSerializer::ColorToString(c.color), c.text);
}

TEST(ColorText, FromHtmlStyleHex) {
    struct Case {
        const char* text;
        Color color;
    };
    // Short forms double each digit: the 8 in F80 becomes 88, which is 136, not 80, which is 128.
    // Without alpha digits the alpha is 1. A wrong length, a leading # or a space gives zeros,
    // alpha included.
    for (const auto& c : std::vector<Case>{{"FF8000FF", {1, 128.0f / 255, 0, 1}},
                                           {"ff8000ff", {1, 128.0f / 255, 0, 1}},
                                           {"FF8000", {1, 128.0f / 255, 0, 1}},
                                           {"F80", {1, 136.0f / 255, 0, 1}},
                                           {"F808", {1, 136.0f / 255, 0, 136.0f / 255}},
                                           {"", {0, 0, 0, 0}},
                                           {"xyz", {0, 0, 0, 0}},
                                           {"#FF8000FF", {0, 0, 0, 0}},
                                           {"red", {0, 0, 0, 0}},
                                           {"FF8000F", {0, 0, 0, 0}},
                                           {"FF8000FF00", {0, 0, 0, 0}},
                                           {" FF8000FF", {0, 0, 0, 0}}})
        EXPECT_EQ(ColorSerializer::StringToColor(c.text), c.color) << c.text;
}

TEST(ColorText, RoundTripsEveryByte) {
    // Green runs against red and blue, so mixing it up with either would show: v = 10 is written
    // as 0AF50AFF.
    for (int v = 0; v < 256; ++v) {
        Color c{v / 255.0f, (255 - v) / 255.0f, v / 255.0f, 1};
        EXPECT_EQ(ColorSerializer::StringToColor(ColorSerializer::ColorToString(c)), c) << v;
    }
}

}  // namespace
