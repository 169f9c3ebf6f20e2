#include "platform/io/qr.h"

#include <gtest/gtest.h>

namespace {

using platform::Color32;

TEST(Qr, EncodesAndReadsBack) {
    for (std::string text : {"https://127.0.0.1:7350/i/abc123.png", "x",
                             "Fran\xC3\xA7"
                             "ais \xD8\xB3\xD9\x84"}) {
        auto pixels = platform::qr::encode(text, 256, 256);
        ASSERT_EQ(pixels.size(), 256u * 256u) << text;
        for (const auto& p : pixels) {
            ASSERT_TRUE(p == (Color32{0, 0, 0, 255}) || p == (Color32{255, 255, 255, 255}));
        }
        EXPECT_EQ(platform::qr::decode(pixels, 256, 256), text);
    }
}

TEST(Qr, BottomRowFirstSoTheCodeStandsUpright) {
    // The finder patterns sit at the top-left, top-right and bottom-left corners; in texture
    // order the top rows are the last ones, so the bottom-right corner area is light.
    auto pixels = platform::qr::encode("orientation", 200, 200);
    ASSERT_FALSE(pixels.empty());
    auto dark = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 200 + x].r == 0; };
    int darkBottomRight = 0, darkTopLeft = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            darkBottomRight += dark(199 - x, y);
            darkTopLeft += dark(x, 199 - y);
        }
    EXPECT_GT(darkTopLeft, darkBottomRight);
    // Turned upside down (top row first) it is a mirrored code; the upright one reads.
    EXPECT_EQ(platform::qr::decode(pixels, 200, 200), "orientation");
}

TEST(Qr, NothingToEncode) {
    EXPECT_TRUE(platform::qr::encode("", 256, 256).empty());
    EXPECT_TRUE(platform::qr::encode("x", 0, 256).empty());
    EXPECT_TRUE(platform::qr::encode(std::string(5000, 'x'), 256, 256).empty());  // too long for QR
}

TEST(Qr, NoCodeInPicture) {
    std::vector<Color32> white(64 * 64, Color32{255, 255, 255, 255});
    EXPECT_FALSE(platform::qr::decode(white, 64, 64));
    EXPECT_FALSE(platform::qr::decode(white, 64, 32));  // size mismatch
}

}  // namespace
