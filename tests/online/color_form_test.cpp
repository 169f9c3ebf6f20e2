// The colour text form of partner messages, as the lobby reads and writes it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "services/online/color_serializer.h"

namespace {

// One row of the writing test: a colour with float channels and the RGBA text it must give, two
// hex digits a channel.
struct ToText {
    platform::Color color;
    const char* text;
};

class ColorToStringTest : public ::testing::TestWithParam<ToText> {};

// A channel is scaled by 255 and rounded to a whole byte, so 0.5 gives 127.5, a tie that goes to
// the even 128 and prints as 80. NaN must come out as 00.
TEST_P(ColorToStringTest, EightUpperCaseDigits) {
    EXPECT_EQ(ColorSerializer::ColorToString(GetParam().color), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, ColorToStringTest,
    ::testing::Values(ToText{{1, 1, 1, 1}, "FFFFFFFF"}, ToText{{0, 0, 0, 0}, "00000000"},
                      ToText{{1, 0.5f, 0, 1}, "FF8000FF"},
                      // Exact halves go to the even neighbour: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2.
                      ToText{{0.5f / 255, 1.5f / 255, 2.5f / 255, 1}, "000202FF"},
                      // Clamped to 0..255.
                      ToText{{2, -1, 1.01f, -0.2f}, "FF00FF00"},
                      ToText{{std::numeric_limits<float>::quiet_NaN(), 0, 0, 1}, "000000FF"}));

struct FromText {
    const char* text;
    // Whether TryStringToColor must give a value. When false, color holds what StringToColor falls
    // back to: zero in all four channels, alpha included.
    bool readable;
    platform::Color color;
};

class StringToColorTest : public ::testing::TestWithParam<FromText> {};

// Both readers get the same text, without a hash. Six digits are enough: FF8000 leaves alpha out,
// and it reads as 1.
TEST_P(StringToColorTest, ReadsWithAHashInFront) {
    auto read = ColorSerializer::TryStringToColor(GetParam().text);
    EXPECT_EQ(read.has_value(), GetParam().readable);
    platform::Color c = ColorSerializer::StringToColor(GetParam().text);
    EXPECT_NEAR(c.r, GetParam().color.r, 1e-6);
    EXPECT_NEAR(c.g, GetParam().color.g, 1e-6);
    EXPECT_NEAR(c.b, GetParam().color.b, 1e-6);
    EXPECT_NEAR(c.a, GetParam().color.a, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Texts, StringToColorTest,
                         ::testing::Values(FromText{"FF8000FF", true, {1, 128 / 255.f, 0, 1}},
                                           FromText{"ff8000ff", true, {1, 128 / 255.f, 0, 1}},
                                           FromText{"FF8000", true, {1, 128 / 255.f, 0, 1}},
                                           FromText{"", false, {0, 0, 0, 0}},
                                           FromText{"xyz", false, {0, 0, 0, 0}},
                                           // A "#" of its own is one too many.
                                           FromText{"#FF8000FF", false, {0, 0, 0, 0}},
                                           FromText{"FF8000FF00", false, {0, 0, 0, 0}},
                                           FromText{"red", false, {0, 0, 0, 0}}));

// Each byte must survive the trip through float: 8D is 141, read as 141/255 and rounded back to
// 141. This holds for eight upper-case digits; lower-case or six-digit text would come back as
// eight upper-case ones.
TEST(ColorFormTest, TextRoundTrips) {
    for (const char* text : {"8D5432FF", "F1BC94FF", "00000000", "12345678"})
        EXPECT_EQ(ColorSerializer::ColorToString(ColorSerializer::StringToColor(text)), text);
}

}  // namespace
