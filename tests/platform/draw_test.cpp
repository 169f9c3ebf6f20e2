/*
 * Draws small scenes and checks single pixels of the finished frame for tint, sprites, mirroring,
 * rotation, layout, text and capture. A test builds objects under one canvas, renders with
 * frames(1) and only then reads colours back, so a later change to an object needs another
 * frames(1) before it can be seen. Positions given to at() are offsets from the centre of the 1080
 * by 1920 canvas, while reads count from its bottom-left corner. Probes are therefore written as
 * 540 or 960 plus or minus an offset, with y growing upwards.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine_fixture.h"
#include "platform/core/routine.h"
#include "platform/core/scene.h"
#include "platform/ui/input.h"
#include "platform/ui/widgets.h"

using namespace platform;

class DrawTest : public EngineTest {
protected:
    // Each call makes another canvas, so a test that places several objects keeps the returned
    // reference and gives them the same parent.
    GameObject& canvas() {
        GameObject& c = createObject("Canvas");
        c.addComponent<Canvas>();
        return c;
    }
    // pos runs from the parent's centre to the child's: {-200, 0} with size {200, 100} on the
    // canvas covers x from 240 to 440.
    GameObject& at(GameObject& parent, Vec2 pos, Vec2 size) {
        GameObject& o = createObject("O", &parent);
        o.rect().anchoredPosition = pos;
        o.rect().sizeDelta = size;
        return o;
    }
    // One canvas pixel (origin bottom-left) of the finished frame.
    Color32 pixel(float x, float y) {
        auto t = Engine::get().readPixels({x, y, 1, 1});
        return t->getPixel(0, 0);
    }
    // Two halves: left/right (horizontal) or bottom/top, 4 by 4 pixels.
    static std::shared_ptr<Texture> twoColours(Color32 first, Color32 second, bool horizontal) {
        // The colour changes two texels in, so a probe a quarter of the way across lies between
        // two texels of one colour and filtering cannot mix in the other.
        auto t = std::make_shared<Texture>(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) t->setPixel(x, y, (horizontal ? x : y) < 2 ? first : second);
        t->apply();
        return t;
    }
};

constexpr Color32 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255}, kBlack{0, 0, 0, 255};

TEST_F(DrawTest, ATintedImageWithoutSpriteIsASolidQuad) {
    auto& img = at(canvas(), {0, 0}, {200, 100}).addComponent<Image>();
    img.color = {1, 0, 0, 0.5f};
    frames(1);
    Color32 c = pixel(540, 960);
    // Red at half alpha over the black frame gives 255 * 0.5 = 127.5, so the check leaves room for
    // rounding.
    EXPECT_NEAR(c.r, 128, 2);
    EXPECT_EQ(c.g, 0);
    // The quad ends 100 from its centre, so 120 is just outside it.
    EXPECT_EQ(pixel(540 + 120, 960), kBlack);
}

TEST_F(DrawTest, SpriteRowsKeepTheirOrientationAndTakeTheTint) {
    auto& img = at(canvas(), {0, 0}, {100, 200}).addComponent<Image>();
    // Bottom row green, top row red, tinted to drop the green channel.
    img.sprite = Sprite::fromTexture(twoColours(kGreen, Color32{255, 255, 255, 255}, false));
    img.color = {1, 0, 1, 1};
    frames(1);
    // Each half is 100 high, so 60 either way is well inside it; rows drawn upside down would swap
    // the two results.
    EXPECT_EQ(pixel(540, 960 - 60), kBlack);                       // green * (1,0,1) = black
    EXPECT_EQ(pixel(540, 960 + 60), (Color32{255, 0, 255, 255}));  // white * tint
}

TEST_F(DrawTest, AMirroredRawImageSwapsLeftAndRight) {
    GameObject& c = canvas();
    auto& plain = at(c, {-200, 0}, {200, 100}).addComponent<RawImage>();
    plain.texture = twoColours(kRed, kBlue, true);
    auto& mirrored = at(c, {200, 0}, {200, 100}).addComponent<RawImage>();
    mirrored.texture = plain.texture;
    // The negative width makes u run from 1 back to 0. This image covers x from 640 to 840, so the
    // probe at 690 is a quarter in, samples u = 0.75 and finds the blue half.
    mirrored.uvRect = {1, 0, -1, 1};
    frames(1);
    EXPECT_EQ(pixel(540 - 250, 960), kRed);
    EXPECT_EQ(pixel(540 - 150, 960), kBlue);
    EXPECT_EQ(pixel(540 + 150, 960), kBlue);
    EXPECT_EQ(pixel(540 + 250, 960), kRed);
}

TEST_F(DrawTest, NegativeScaleMirrorsAndRotationTurnsAboutThePivot) {
    GameObject& c = canvas();
    GameObject& o = at(c, {0, 0}, {200, 100});
    o.addComponent<RawImage>().texture = twoColours(kRed, kBlue, true);
    o.rect().localScale = {-1, 1, 1};
    frames(1);
    EXPECT_EQ(pixel(540 - 50, 960), kBlue);
    EXPECT_EQ(pixel(540 + 50, 960), kRed);
    // Undoing the mirroring first lets the next frame show the rotation alone.
    o.rect().localScale = {1, 1, 1};
    o.rect().localEulerAngles = {0, 0, 90};  // counter-clockwise: the left (red) half goes down
    frames(1);
    EXPECT_EQ(pixel(540, 960 - 50), kRed);
    EXPECT_EQ(pixel(540, 960 + 50), kBlue);
    // Turned by 90 degrees the image is only 100 wide and ends 50 from the centre, so 80 is
    // background now although it was inside before.
    EXPECT_EQ(pixel(540 + 80, 960), kBlack);
}

TEST_F(DrawTest, HierarchyOrderAndInactiveObjects) {
    GameObject& c = canvas();
    auto& back = at(c, {0, 0}, {300, 300}).addComponent<Image>();
    back.color = {0, 0, 1, 1};
    GameObject& front = at(c, {0, 0}, {100, 100});
    // Added after the blue square under the same parent, this one is drawn over it; the order of
    // creation decides what the centre pixel shows.
    front.addComponent<Image>().color = {0, 1, 0, 1};
    frames(1);
    EXPECT_EQ(pixel(540, 960), kGreen);
    front.setActive(false);
    frames(1);
    EXPECT_EQ(pixel(540, 960), kBlue);
}

TEST_F(DrawTest, AspectRatioFitterAndLayoutGroupPlaceChildren) {
    GameObject& c = canvas();
    GameObject& panel = at(c, {0, 0}, {400, 400});
    GameObject& photo = at(panel, {0, 0}, {10, 10});
    auto& fit = photo.addComponent<AspectRatioFitter>();
    fit.mode = AspectRatioFitter::Mode::FitInParent;
    // Width over height: the widest fit in 400 by 400 is 400 by 200. The top edge is then 100
    // above the centre, between the probes at 90 and 110.
    fit.aspectRatio = 2;
    photo.addComponent<Image>().color = {1, 0, 0, 1};
    GameObject& column = at(c, {0, -600}, {200, 300});
    auto& group = column.addComponent<VerticalLayoutGroup>();
    group.spacing = 20;
    // All three ask for the same position, so only the layout group can spread them out.
    for (int i = 0; i < 3; ++i) at(column, {0, 0}, {200, 50});
    frames(1);
    EXPECT_EQ(photo.rect().size(), (Vec2{400, 200}));
    EXPECT_EQ(pixel(540, 960 + 90), kRed);
    EXPECT_EQ(pixel(540, 960 + 110), kBlack);
    // Children from the top: centres at 25, 95, 165 below the column's top edge.
    float top = 960 - 600 + 150;
    // With a height of 50 and a spacing of 20 the centres are 70 apart. The column's top edge is
    // at 510, which puts these two at 415 and 345.
    EXPECT_NEAR(centerOf(column.child(1)).y, top - 95, 1e-3);
    EXPECT_NEAR(centerOf(column.child(2)).y, top - 165, 1e-3);
}

TEST_F(DrawTest, EndOfFrameCopyOfARectangle) {
    GameObject& c = canvas();
    GameObject& o = at(c, {0, 0}, {301, 400});
    o.addComponent<Image>().color = {0, 1, 0, 1};
    std::shared_ptr<Texture> copy;
    // The target comes in as a parameter, which a coroutine copies into its own frame; a capture
    // would stay in the lambda object. The pointer still refers to the test's local, so that has
    // to outlive the routine.
    auto capture = [](std::shared_ptr<Texture>* out) -> Routine {
        // Reading before this point could catch a frame that is not yet drawn.
        co_await endOfFrame();
        // The target centred at (540, 960), 301 by 400: read from (390, 760).
        *out = Engine::get().readPixels({390, 760, 301, 400}, Texture::RGB24);
    };
    startRoutine(capture(&copy));
    frames(1);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->width(), 301);
    EXPECT_EQ(copy->height(), 400);
    EXPECT_EQ(copy->format(), Texture::RGB24);
    // The odd width puts the sides at 389.5 and 690.5, halfway through a pixel, so the checks stay
    // one column in from either side of the copy.
    EXPECT_EQ(copy->getPixel(1, 0), kGreen);
    EXPECT_EQ(copy->getPixel(299, 399), kGreen);
}

TEST_F(DrawTest, TextLabelsAreDrawn) {
    GameObject& c = canvas();
    GameObject& o = at(c, {0, 0}, {600, 200});
    auto& t = o.addComponent<Text>();
    t.text = "HHHH";
    t.fontSize = 120;
    t.align = HAlign::Center;
    t.valign = VAlign::Middle;
    frames(1);
    auto area = Engine::get().readPixels({240, 860, 600, 200});
    int lit = 0;
    // Counts bright pixels instead of comparing shapes, so the test does not depend on how the
    // font is rasterised.
    for (auto& p : area->getPixels32()) lit += p.r > 128;
    EXPECT_GT(lit, 1000);
}

TEST_F(DrawTest, CanvasPNG) {
    auto path = std::filesystem::temp_directory_path() / "bf_draw_test.png";
    at(canvas(), {0, 0}, {100, 100}).addComponent<Image>();
    frames(1);
    ASSERT_TRUE(Engine::get().saveCanvasPNG(path.string()));
    auto loaded = Texture::loadFile(path.string());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->width(), 1080);
    EXPECT_EQ(loaded->height(), 1920);
    // No colour was set on the image, so this also fixes opaque white as the default.
    EXPECT_EQ(loaded->getPixel(540, 960), (Color32{255, 255, 255, 255}));
    std::filesystem::remove(path);
}

TEST_F(DrawTest, ACanvasSizedPictureIsDrawnWhole) {
    // Quadrants: bottom-left red, bottom-right green, top-left blue, top-right white.
    auto t = std::make_shared<Texture>(1080, 1920, Texture::RGB24);
    for (int y = 0; y < 1920; ++y)
        for (int x = 0; x < 1080; ++x) {
            bool right = x >= 540, top = y >= 960;
            t->setPixel(x, y, top ? (right ? Color32{255, 255, 255, 255} : kBlue) : (right ? kGreen : kRed));
        }
    t->apply();
    GameObject& bg = createObject("Background", &canvas());
    // Anchors on opposite corners with no extra size stretch the picture over the whole canvas,
    // one texel to each canvas pixel.
    bg.rect().anchorMin = {0, 0};
    bg.rect().anchorMax = {1, 1};
    bg.rect().sizeDelta = {0, 0};
    bg.addComponent<Image>().sprite = Sprite::fromTexture(t);
    frames(1);
    // Probes 10 pixels from the corners would show the wrong colour if the picture were flipped or
    // only one quadrant filled the canvas.
    EXPECT_EQ(pixel(10, 10), kRed);
    EXPECT_EQ(pixel(1070, 10), kGreen);
    EXPECT_EQ(pixel(10, 1910), kBlue);
    EXPECT_EQ(pixel(1070, 1910), (Color32{255, 255, 255, 255}));
    EXPECT_EQ(pixel(1000, 100), kGreen);
}

namespace {
// Which pixels of a canvas area differ from a colour (a row-major mask, rows bottom first).
std::vector<bool> inkOf(const Texture& t, Color32 background) {
    std::vector<bool> ink;
    // The pixel at (x, y) ends up at index y * width + x, which callers rely on to get the column
    // back as index % width.
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) ink.push_back(t.getPixel(x, y) != background);
    return ink;
}
}  // namespace

TEST_F(DrawTest, ATransparentSpanLeavesTheBackgroundAndKeepsTheVisiblePartInPlace) {
    GameObject& c = canvas();
    // The blue panel reaches beyond the text box on all sides, so any pixel in the box that is not
    // pure blue belongs to the text.
    at(c, {0, 0}, {1000, 400}).addComponent<Image>().color = {0, 0, 1, 1};
    auto& t = at(c, {0, 0}, {900, 200}).addComponent<Text>();
    t.fontSize = 80;
    t.align = HAlign::Center;
    t.valign = VAlign::Middle;
    t.text = "HELLO WORLD";
    frames(1);
    Rect box{90, 860, 900, 200};
    auto whole = Engine::get().readPixels(box);
    t.text = "HELLO<color=#00000000> WORLD</color>";
    frames(1);
    auto part = Engine::get().readPixels(box);
    // The columns where the visible part has ink.
    auto ink = inkOf(*part, kBlue);
    // Starting values for an empty range: without any ink first stays 900 and last -1, and the
    // ASSERT_LT below fails.
    int first = 900, last = -1;
    for (size_t i = 0; i < ink.size(); ++i)
        if (ink[i]) {
            first = std::min(first, static_cast<int>(i % 900));
            last = std::max(last, static_cast<int>(i % 900));
        }
    ASSERT_LT(first, last);
    // Left of the hidden part the pixels are the whole text's (same place); right of the
    // visible part only the background shows, where the whole text has its second word.
    int wholeInkRight = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 900; ++x) {
            Color32 p = part->getPixel(x, y), w = whole->getPixel(x, y);
            if (x <= last) EXPECT_EQ(p, w) << x << "," << y;
            else EXPECT_EQ(p, kBlue) << x << "," << y;
            // The margin of 10 columns keeps edge pixels of the last visible letter out of the
            // count for the second word.
            if (x > last + 10) wholeInkRight += w != kBlue;
            // Stops at the first differing pixel; otherwise a shifted label could print up to
            // 180,000 failures.
            if (HasFailure()) return;
        }
    EXPECT_GT(wholeInkRight, 500);
    EXPECT_GT(last - first, 200);  // HELLO itself
}

TEST_F(DrawTest, ARightToLeftLabelIsReversedAndRightAligned) {
    GameObject& c = canvas();
    auto& t = at(c, {0, 0}, {900, 200}).addComponent<Text>();
    t.fontSize = 80;
    t.rtl = true;
    t.align = HAlign::Right;
    t.text = "HIL";
    frames(1);
    auto rtl = Engine::get().readPixels({90, 860, 900, 200});
    // The same characters in reverse order, drawn left to right and right-aligned.
    t.rtl = false;
    // Reversing the letters by hand while keeping the right alignment must give the same picture,
    // pixel for pixel.
    t.text = "LIH";
    frames(1);
    auto reversed = Engine::get().readPixels({90, 860, 900, 200});
    EXPECT_EQ(rtl->getPixels32(), reversed->getPixels32());
    // Right-aligned: ink in the right quarter of the box, none in the left half.
    auto ink = inkOf(*rtl, kBlack);
    // Nothing is drawn behind this label, so ink is whatever differs from black. Column 450 splits
    // the box in the middle.
    int leftInk = 0, rightInk = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 900; ++x) {
            if (!ink[static_cast<size_t>(y) * 900 + x]) continue;
            (x < 450 ? leftInk : rightInk) += 1;
        }
    EXPECT_EQ(leftInk, 0);
    EXPECT_GT(rightInk, 100);
}
