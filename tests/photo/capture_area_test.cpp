/*
 * Checks the arithmetic that turns a panel's size, scale and centre into the block of pixels to
 * read from the screen. Sizes are scaled and rounded, the rectangle is placed around the centre,
 * and the result is cut to the screen. Halves round to the even neighbour throughout, which the
 * tables probe with values lying exactly between two integers.
 */
#include "services/share/capture_area.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Brightfield {
namespace {

TEST(CaptureArea, SizeRoundsHalfToEven) {
    struct Case {
        float width, height, scaleX, scaleY;
        PixelSize size;
    };
    for (const auto& c : std::vector<Case>{{300.5f, 400.0f, 1, 1, {300, 400}},
                                           {301.5f, 399.5f, 1, 1, {302, 400}},
                                           {300.4f, 300.6f, 1, 1, {300, 301}},
                                           {300.0f, 400.0f, 0.5f, 2, {150, 800}},
                                           {301.0f, 401.0f, 0.5f, 0.5f, {150, 200}},  // 150.5, 200.5
                                           {0.5f, 1.5f, 1, 1, {0, 2}}})
        EXPECT_EQ(CaptureSize(c.width, c.height, c.scaleX, c.scaleY), c.size) << c.width << "x" << c.height;
}

TEST(CaptureArea, RoundingEdges) {
    EXPECT_EQ(RoundHalfToEven(-0.5), 0);
    EXPECT_EQ(RoundHalfToEven(-1.5), -2);
    EXPECT_EQ(RoundHalfToEven(-2.6), -3);
    // NaN maps to 0 and values beyond int clamp to its limits, since converting them directly
    // would be undefined behaviour.
    EXPECT_EQ(RoundHalfToEven(std::nan("")), 0);
    EXPECT_EQ(RoundHalfToEven(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(RoundHalfToEven(-1e300), std::numeric_limits<int>::min());
}

TEST(CaptureArea, RectangleAroundTheCentre) {
    // The left edge is 540 - 150.5 = 389.5, which rounds to the even 390. In the next case the odd
    // height gives 960 - 200.5 = 759.5, hence 760.
    EXPECT_EQ(CaptureRect(540, 960, {301, 400}), (PixelRect{390, 760, 301, 400}));
    EXPECT_EQ(CaptureRect(540, 960, {300, 401}), (PixelRect{390, 760, 300, 401}));
    EXPECT_EQ(CaptureRect(100.4f, 99.6f, {10, 10}), (PixelRect{95, 95, 10, 10}));
}

TEST(CaptureArea, ClippedToTheScreen) {
    struct Case {
        PixelRect in;
        PixelRect out;
    };
    // Clipping moves the edges and keeps the overlap: x from -50 to 150 becomes 0 to 150, so the
    // width falls from 200 to 150. Without overlap the result is the all-zero rectangle.
    for (const auto& c :
         std::vector<Case>{{{390, 760, 301, 400}, {390, 760, 301, 400}},     // inside
                           {{-50, 100, 200, 100}, {0, 100, 150, 100}},       // past the left edge
                           {{1000, 1800, 200, 200}, {1000, 1800, 80, 120}},  // past the top right
                           {{-10, -10, 1100, 1940}, {0, 0, 1080, 1920}},     // larger than the screen
                           {{1080, 0, 10, 10}, {}},                          // just beside it
                           {{0, -20, 10, 20}, {}},                           // just below it
                           {{10, 10, 0, 5}, {}}})                            // nothing to read
        EXPECT_EQ(ClipToScreen(c.in, 1080, 1920), c.out) << ToString(c.in);
    EXPECT_TRUE(ClipToScreen({0, 0, 10, 10}, 0, 0).empty());
}

}  // namespace
}  // namespace Brightfield
