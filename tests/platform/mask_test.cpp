// Masks on the offscreen renderer: the mask image's alpha shapes everything below it.
#include <SDL.h>

#include <cmath>

#include "engine_fixture.h"
#include "platform/core/scene.h"
#include "platform/ui/draw.h"
#include "platform/ui/input.h"
#include "platform/ui/widgets.h"

using namespace platform;

namespace {

constexpr Color32 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};

// A white disc filling a size x size picture; alpha 0 outside, `inside` within.
std::shared_ptr<Texture> disc(int size, uint8_t inside = 255) {
    auto t = std::make_shared<Texture>(size, size);
    float r = size / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float dx = x + 0.5f - r, dy = y + 0.5f - r;
            bool in = dx * dx + dy * dy <= r * r;
            t->setPixel(x, y, Color32{255, 255, 255, in ? inside : uint8_t{0}});
        }
    t->apply();
    return t;
}

std::shared_ptr<Texture> solid(Color32 c) {
    auto t = std::make_shared<Texture>(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) t->setPixel(x, y, c);
    t->apply();
    return t;
}

}  // namespace

class MaskTest : public EngineTest {
protected:
    GameObject& canvas() {
        GameObject& c = createObject("Canvas");
        c.addComponent<Canvas>();
        return c;
    }
    GameObject& at(GameObject& parent, Vec2 pos, Vec2 size, const char* name = "O") {
        GameObject& o = createObject(name, &parent);
        o.rect().anchoredPosition = pos;
        o.rect().sizeDelta = size;
        return o;
    }
    // A 400 x 400 circular mask at the canvas centre over a 600 x 600 red photo.
    GameObject& maskedPhoto(GameObject& parent, bool showMaskGraphic, Color tint = Color::white()) {
        GameObject& m = at(parent, {0, 0}, {400, 400}, "Mask");
        auto& img = m.addComponent<Image>();
        img.sprite = Sprite::fromTexture(disc(64));
        img.color = tint;
        m.addComponent<Mask>().showMaskGraphic = showMaskGraphic;
        at(m, {0, 0}, {600, 600}, "Photo").addComponent<RawImage>().texture = solid(kRed);
        return m;
    }
    Color32 pixel(float x, float y) { return Engine::get().readPixels({x, y, 1, 1})->getPixel(0, 0); }
};

TEST_F(MaskTest, TheSoftwareRendererComposesMasksOnTheCpu) {
    // It has no custom blend modes, so its masks are read back and composed on the CPU.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ABGR8888);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(r, nullptr);
    {
        DrawPass pass(r);
        EXPECT_EQ(pass.maskComposition(), DrawPass::MaskComposition::Cpu);
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
}

struct MaskPoint {
    const char* where;
    Vec2 offset;  // from the mask's centre
    bool photo;   // the red photo shows there (else the black background)
};
class MaskedPhoto : public MaskTest, public ::testing::WithParamInterface<MaskPoint> {};
TEST_P(MaskedPhoto, ShowsOnlyInsideTheCircle) {
    maskedPhoto(canvas(), false);
    frames(1);
    const MaskPoint& c = GetParam();
    EXPECT_EQ(pixel(540 + c.offset.x, 960 + c.offset.y), c.photo ? kRed : kBlack) << c.where;
}
INSTANTIATE_TEST_SUITE_P(Points, MaskedPhoto,
                         ::testing::Values(MaskPoint{"centre", {0, 0}, true},
                                           MaskPoint{"near the left edge", {-190, 0}, true},
                                           MaskPoint{"near the top edge", {0, 190}, true},
                                           MaskPoint{"corner of the mask's box", {180, 180}, false},
                                           MaskPoint{"other corner", {-185, -185}, false},
                                           MaskPoint{"beside the mask, on the photo", {250, 0}, false},
                                           MaskPoint{"above the mask, on the photo", {0, -260}, false}));

TEST_F(MaskTest, AShownMaskGraphicIsDrawnUnderItsChildren) {
    GameObject& m = maskedPhoto(canvas(), true, {0, 0, 1, 1});  // a blue disc
    // The photo half transparent: blue and red mix inside the disc.
    m.child(0).getComponent<RawImage>()->color = {1, 1, 1, 0.5f};
    frames(1);
    Color32 c = pixel(540, 960);
    EXPECT_NEAR(c.r, 128, 2);
    EXPECT_NEAR(c.b, 127, 2);
    EXPECT_EQ(pixel(540 + 180, 960 + 180), kBlack);
}

TEST_F(MaskTest, PartlyTransparentMasksFadeTheContent) {
    GameObject& m = maskedPhoto(canvas(), false);
    m.getComponent<Image>()->sprite = Sprite::fromTexture(disc(64, 128));
    frames(1);
    Color32 c = pixel(540, 960);
    EXPECT_NEAR(c.r, 128, 2);
    EXPECT_EQ(c.g, 0);
    // The mask's tint alpha counts as well.
    m.getComponent<Image>()->sprite = Sprite::fromTexture(disc(64));
    m.getComponent<Image>()->color = {1, 1, 1, 0.5f};
    frames(1);
    EXPECT_NEAR(pixel(540, 960).r, 128, 2);
}

TEST_F(MaskTest, ATurnedMaskCutsTheCornersOfItsBox) {
    GameObject& c = canvas();
    GameObject& m = at(c, {0, 0}, {400, 400}, "Mask");
    m.addComponent<Image>();  // no sprite: the whole (turned) square masks
    m.addComponent<Mask>().showMaskGraphic = false;
    m.rect().localEulerAngles = {0, 0, 45};
    at(m, {0, 0}, {800, 800}).addComponent<RawImage>().texture = solid(kRed);
    frames(1);
    EXPECT_EQ(pixel(540 + 270, 960), kRed);          // along the diagonal of the turned square
    EXPECT_EQ(pixel(540 + 200, 960 + 200), kBlack);  // inside its box, outside the square
}

TEST_F(MaskTest, NestedMasksIntersectAndLaterSiblingsAreUnmasked) {
    GameObject& c = canvas();
    GameObject& outer = maskedPhoto(c, false);
    // An inner square mask over the right half of the disc, holding a blue picture.
    GameObject& inner = at(outer, {150, 0}, {300, 300}, "Inner");
    inner.addComponent<Image>();
    inner.addComponent<Mask>().showMaskGraphic = false;
    at(inner, {0, 0}, {1000, 1000}).addComponent<RawImage>().texture = solid(kBlue);
    // Drawn after the mask, outside it: not clipped.
    at(c, {0, 500}, {100, 100}).addComponent<RawImage>().texture = solid(kRed);
    frames(1);
    EXPECT_EQ(pixel(540 - 100, 960), kRed);    // the outer photo, left of the inner mask
    EXPECT_EQ(pixel(540 + 100, 960), kBlue);   // inside both
    EXPECT_EQ(pixel(540 + 280, 960), kBlack);  // inside the inner box, outside the disc
    EXPECT_EQ(pixel(540, 960 + 500), kRed);
}

TEST_F(MaskTest, AMaskWithoutAnImageOrDisabledLeavesChildrenUnmasked) {
    GameObject& c = canvas();
    GameObject& m = maskedPhoto(c, false);
    m.getComponent<Mask>()->setEnabled(false);
    frames(1);
    EXPECT_EQ(pixel(540 + 250, 960), kRed);
    m.getComponent<Mask>()->setEnabled(true);
    m.getComponent<Image>()->setEnabled(false);
    frames(1);
    EXPECT_EQ(pixel(540 + 250, 960), kRed);
}

TEST_F(MaskTest, ARectMask2DAboveClipsTheMaskedLayer) {
    GameObject& c = canvas();
    GameObject& clip = at(c, {-100, 0}, {200, 1000}, "Clip");  // x from 340 to 540
    clip.addComponent<RectMask2D>();
    GameObject& m = maskedPhoto(clip, false);
    m.rect().anchoredPosition = {100, 0};  // back at the canvas centre
    frames(1);
    EXPECT_EQ(pixel(540 - 50, 960), kRed);
    EXPECT_EQ(pixel(540 + 50, 960), kBlack);
}

TEST_F(MaskTest, TapsOutsideTheMaskMissItsChildren) {
    GameObject& c = canvas();
    GameObject& m = maskedPhoto(c, false);
    m.getComponent<Image>()->raycastTarget = false;
    int clicks = 0;
    m.child(0).addComponent<Button>().onClick.add([&] { ++clicks; });
    for (Vec2 p : {Vec2{540, 960}, Vec2{540 + 250, 960}}) {
        Input::queuePress(p);
        frames(1);
        Input::queueRelease(p);
        frames(1);
    }
    EXPECT_EQ(clicks, 1);
}

TEST_F(MaskTest, SceneFilesDeclareMasks) {
    ASSERT_TRUE(SceneManager::loadSceneFromText(R"({"objects": [
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Mask", "rect": {"size": [400, 400]},
         "components": [{"type": "Image"}, {"type": "Mask", "showMaskGraphic": false}]}]}]})",
                                                "Masked"));
    frames(1);
    GameObject* o = findObject("Canvas/Mask");
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->getComponent<Mask>(), nullptr);
    EXPECT_FALSE(o->getComponent<Mask>()->showMaskGraphic);
    EXPECT_FALSE(Log::contains("Mask"));
    EXPECT_EQ(pixel(540, 960), kBlack);  // the mask graphic is hidden
}
