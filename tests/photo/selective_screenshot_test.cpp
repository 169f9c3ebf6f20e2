// The capture of one element's area of the finished frame.
#include "services/share/selective_screenshot.h"

#include <utility>
#include <vector>

#include "model/session.h"
#include "photo_fixture.h"
#include "platform/core/scene.h"
#include "platform/ui/widgets.h"

namespace Brightfield {
namespace {

using platform::Color32;

constexpr Color32 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

class Capture : public PhotoTest {
protected:
    // A canvas with a red panel (its pivot at its centre) holding a blue square in its
    // lower-left corner.
    platform::GameObject& panel(platform::Vec2 centre, platform::Vec2 size) {
        auto& canvas = platform::createObject("Canvas");
        canvas.addComponent<platform::Canvas>();
        canvasObject = &canvas;
        auto& p = platform::createObject("Panel", &canvas);
        p.rect().anchorMin = p.rect().anchorMax = {0, 0};
        p.rect().anchoredPosition = centre;
        p.rect().sizeDelta = size;
        p.addComponent<platform::Image>().color = platform::Color::from32(kRed);
        auto& corner = platform::createObject("Corner", &p);
        corner.rect().anchorMin = corner.rect().anchorMax = {0, 0};
        corner.rect().pivot = {0, 0};
        corner.rect().sizeDelta = {10, 10};
        corner.addComponent<platform::Image>().color = platform::Color::from32(kBlue);
        return p;
    }
    platform::GameObject* canvasObject = nullptr;
};

TEST_F(Capture, CopiesTheTargetAreaOfTheFinishedFrame) {
    auto& target = panel({540, 960}, {301, 400});
    int ready = 0;
    SelectiveScreenshot::SetTarget(canvasObject, &target);
    SelectiveScreenshot::Capture([&] { ++ready; });
    EXPECT_FALSE(SelectiveScreenshot::IsDone());
    ASSERT_TRUE(runUntil([&] { return ready > 0; }));
    EXPECT_TRUE(SelectiveScreenshot::IsDone());
    auto shot = Session::ActiveScreenshotTexture;
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->width(), 301);
    EXPECT_EQ(shot->height(), 400);
    EXPECT_EQ(shot->format(), platform::Texture::RGBA32);
    EXPECT_EQ(Session::ActiveScreenshotSize, (Vector2{301, 400}));
    // The rectangle starts at (390, 760), half a pixel inside the panel's lower-left corner
    // (389.5, 760), where the blue square sits; the panel is red elsewhere.
    EXPECT_EQ(shot->getPixel(0, 0), kBlue);
    EXPECT_EQ(shot->getPixel(8, 9), kBlue);
    EXPECT_EQ(shot->getPixel(12, 12), kRed);
    EXPECT_EQ(shot->getPixel(299, 399), kRed);
    EXPECT_EQ(shot->getPixel(150, 200), kRed);
    EXPECT_EQ(ready, 1);
}

// The picture takes the target's own outline: where the target's image is transparent the
// captured pixel is transparent too, whatever the screen shows there. The image here is
// 4 texels wide: a transparent column, a half-transparent one, two opaque ones, over a
// panel 200 wide (50 pixels a texel); the second case reaches past the screen by 40 pixels.
struct OutlineCase {
    float centreX;
    std::vector<std::pair<int, int>> alphaAt;  // captured x, its alpha
};
class CaptureOutline : public Capture, public ::testing::WithParamInterface<OutlineCase> {};

TEST_P(CaptureOutline, TheTargetsTransparentPartsAreTransparentInThePicture) {
    auto shape = std::make_shared<platform::Texture>(4, 1);
    for (int x = 0; x < 4; ++x)
        shape->setPixel(x, 0, {255, 255, 255, uint8_t(x == 0 ? 0 : x == 1 ? 128 : 255)});
    shape->apply();
    auto& target = panel({GetParam().centreX, 960}, {200, 100});
    target.getComponent<platform::Image>()->sprite = platform::Sprite::fromTexture(shape);
    int ready = 0;
    SelectiveScreenshot::SetTarget(canvasObject, &target);
    SelectiveScreenshot::Capture([&] { ++ready; });
    ASSERT_TRUE(runUntil([&] { return ready > 0; }));
    const auto& shot = *Session::ActiveScreenshotTexture;
    for (auto [x, alpha] : GetParam().alphaAt) {
        EXPECT_EQ(shot.getPixel(x, 50).a, alpha) << "x " << x;
        EXPECT_EQ(shot.getPixel(x, 99).a, alpha) << "x " << x << ", top row";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Areas, CaptureOutline,
    ::testing::Values(OutlineCase{540, {{0, 0}, {49, 0}, {75, 128}, {150, 255}, {199, 255}}},
                      OutlineCase{60, {{0, 0}, {9, 0}, {10, 128}, {59, 128}, {60, 255}}}));

TEST_F(Capture, AnAreaReachingPastTheScreenIsClipped) {
    auto& target = panel({40, 100}, {200, 100});  // reads from x = -60
    int ready = 0;
    SelectiveScreenshot::SetTarget(canvasObject, &target);
    SelectiveScreenshot::Capture([&] { ++ready; });
    ASSERT_TRUE(runUntil([&] { return ready > 0; }));
    auto shot = Session::ActiveScreenshotTexture;
    EXPECT_EQ(shot->width(), 140);
    EXPECT_EQ(shot->height(), 100);
    EXPECT_EQ(Session::ActiveScreenshotSize, (Vector2{140, 100}));
    EXPECT_EQ(shot->getPixel(0, 50), kRed);
    EXPECT_TRUE(platform::Log::contains("reaches past the screen; capturing (0, 50) 140x100"));
}

TEST_F(Capture, NothingOnTheScreenIsNoCapture) {
    auto& target = panel({-500, 100}, {200, 100});
    int ready = 0;
    Session::ActiveScreenshotTexture = std::make_shared<platform::Texture>(3, 3);
    SelectiveScreenshot::SetTarget(canvasObject, &target);
    SelectiveScreenshot::Capture([&] { ++ready; });
    frames(5);
    EXPECT_EQ(ready, 0);
    EXPECT_FALSE(SelectiveScreenshot::IsDone());
    EXPECT_EQ(Session::ActiveScreenshotTexture->width(), 3);
    EXPECT_TRUE(platform::Log::contains("is on the screen; no capture"));
}

TEST_F(Capture, TheSizeIsMeasuredOnceWithTheRootScale) {
    auto& target = panel({540, 960}, {300.5f, 301.5f});
    SelectiveScreenshot::SetTarget(canvasObject, &target);
    int ready = 0;
    SelectiveScreenshot::Capture([&] { ++ready; });
    ASSERT_TRUE(runUntil([&] { return ready == 1; }));
    EXPECT_EQ(Session::ActiveScreenshotTexture->width(), 300);
    EXPECT_EQ(Session::ActiveScreenshotTexture->height(), 302);

    // A later target of another size is captured at the size measured first.
    auto& other = platform::createObject("Other", canvasObject);
    other.rect().anchorMin = other.rect().anchorMax = {0, 0};
    other.rect().anchoredPosition = {540, 960};
    other.rect().sizeDelta = {50, 50};
    SelectiveScreenshot::SetTarget(canvasObject, &other);
    SelectiveScreenshot::Capture({});
    ASSERT_TRUE(runUntil([&] { return ready == 2; }));
    EXPECT_EQ(Session::ActiveScreenshotTexture->width(), 300);
}

TEST_F(Capture, CallbacksStayRegisteredAndGoWithTheirOwners) {
    auto& target = panel({540, 960}, {100, 100});
    auto& liveOwner = platform::createObject("Live");
    auto& goneOwner = platform::createObject("Gone");
    int live = 0, gone = 0;
    SelectiveScreenshot::SetTarget(canvasObject, &target);
    SelectiveScreenshot::Capture([&] { ++live; }, &liveOwner);
    SelectiveScreenshot::Capture([&] { ++gone; }, &goneOwner);
    // Two captures, each raising the event for both registrations.
    ASSERT_TRUE(runUntil([&] { return live == 2; }));
    EXPECT_EQ(gone, 2);
    platform::destroy(goneOwner);
    frames(1);
    SelectiveScreenshot::Capture({});
    ASSERT_TRUE(runUntil([&] { return live == 3; }));
    EXPECT_EQ(gone, 2);
}

TEST_F(Capture, WithoutATargetNothingIsCaptured) {
    int ready = 0;
    SelectiveScreenshot::Capture([&] { ++ready; });
    frames(3);
    EXPECT_EQ(ready, 0);
    EXPECT_TRUE(platform::Log::contains("SelectiveScreenshot: no target to capture"));
    EXPECT_EQ(platform::findObjectsOfType<SelectiveScreenshot>().size(), 1u);
    EXPECT_EQ(platform::findObjectsOfType<SelectiveScreenshot>()[0]->name(), "SelectiveScreenshot");
}

}  // namespace
}  // namespace Brightfield
