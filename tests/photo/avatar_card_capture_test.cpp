// The avatar card as the shared and saved picture takes it: a rounded card whose corners
// are fully transparent, neither a white square around it nor the avatar screen's sky.
#include <gtest/gtest.h>

#include <utility>

#include "model/session.h"
#include "photo_fixture.h"
#include "services/share/selective_screenshot.h"

namespace Brightfield {
namespace {

using platform::Color32;

bool white(Color32 c) { return c.r > 240 && c.g > 240 && c.b > 240; }

class AvatarCard : public PhotoTest {};

TEST_F(AvatarCard, TheCapturedCardHasTransparentRoundCorners) {
    load("Avatar");
    ASSERT_TRUE(runUntil([] { return SelectiveScreenshot::IsDone() && Session::ActiveScreenshotTexture; }));
    const auto& shot = *Session::ActiveScreenshotTexture;
    const int w = shot.width(), h = shot.height();
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 100);
    ASSERT_EQ(shot.format(), platform::Texture::RGBA32);
    // Inside the border, beside the photo, the card is opaque white...
    const Color32 inside = shot.getPixel(w / 2, 30);
    EXPECT_TRUE(white(inside)) << "the card's own white at its lower edge";
    EXPECT_EQ(inside.a, 255);
    // ...and outside its rounded corners nothing at all: no white, no sky.
    for (auto [x, y] : {std::pair{2, 2}, std::pair{w - 3, 2}, std::pair{2, h - 3}, std::pair{w - 3, h - 3},
                        std::pair{12, 12}, std::pair{w - 13, h - 13}}) {
        const Color32 c = shot.getPixel(x, y);
        EXPECT_EQ(c.a, 0) << "corner (" << x << ", " << y << "): " << int(c.r) << " " << int(c.g) << " "
                          << int(c.b) << " " << int(c.a);
    }
    // The saved and shared file keeps the alpha: its PNG decodes with every corner transparent.
    platform::Texture decoded;
    ASSERT_TRUE(decoded.loadImage(shot.encodePNG()));
    ASSERT_EQ(decoded.format(), platform::Texture::RGBA32);
    EXPECT_EQ(decoded.getPixel(2, 2).a, 0);
    EXPECT_EQ(decoded.getPixel(w / 2, 30).a, 255);
}

}  // namespace
}  // namespace Brightfield
