// The avatar card as the shared and saved picture takes it: a rounded card whose corners
// show the screen behind it, not a white square around it.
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

TEST_F(AvatarCard, TheCapturedCardHasRoundCornersNotAWhiteSquare) {
    load("Avatar");
    ASSERT_TRUE(runUntil([] { return SelectiveScreenshot::IsDone() && Session::ActiveScreenshotTexture; }));
    const auto& shot = *Session::ActiveScreenshotTexture;
    const int w = shot.width(), h = shot.height();
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 100);
    // Inside the border, beside the photo, the card is white...
    EXPECT_TRUE(white(shot.getPixel(w / 2, 30))) << "the card's own white at its lower edge";
    // ...and outside its rounded corners the background shows through.
    for (auto [x, y] : {std::pair{2, 2}, std::pair{w - 3, 2}, std::pair{2, h - 3}, std::pair{w - 3, h - 3}}) {
        const Color32 c = shot.getPixel(x, y);
        EXPECT_FALSE(white(c)) << "corner (" << x << ", " << y << ") is white: " << int(c.r) << " "
                               << int(c.g) << " " << int(c.b);
    }
}

}  // namespace
}  // namespace Brightfield
