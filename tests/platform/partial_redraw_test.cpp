// Drawing only what changed gives the pixels of a whole redraw. Two draw passes on two
// offscreen software renderers draw the same tree after each step of a script: one keeps its
// canvas and repaints the changed rectangles, the other repaints everything every time. Both
// canvases are read back (every few steps through PNG) and compared byte for byte. The copies
// of scaled pictures go with their pictures.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/core/scene.h"
#include "platform/ui/draw.h"
#include "platform/ui/widgets.h"

using namespace platform;

namespace {

constexpr int kW = static_cast<int>(kCanvasSize.x), kH = static_cast<int>(kCanvasSize.y);

// An offscreen canvas with its own draw pass, as the headless engine draws.
class Canvas2 {
public:
    Canvas2() {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ABGR8888);
        if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
        if (renderer_) pass_ = std::make_unique<DrawPass>(renderer_);
    }
    ~Canvas2() {
        pass_.reset();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    bool ok() const { return pass_ != nullptr; }
    DrawPass& pass() { return *pass_; }
    // The canvas read back, and with `png` written as PNG and read again, as a shot is.
    std::shared_ptr<Texture> shot(bool png) {
        std::vector<uint8_t> rgba(static_cast<size_t>(kW) * kH * 4);
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, rgba.data(), kW * 4);
        auto t = std::make_shared<Texture>(kW, kH);
        t->readPixels(rgba.data(), kW, kH, kW * 4, 0, 0, kW, kH);
        if (!png) return t;
        auto bytes = t->encodePNG();
        auto back = std::make_shared<Texture>();
        if (bytes.empty() || !back->loadImage(bytes)) return nullptr;
        return back;
    }

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<DrawPass> pass_;
};

std::shared_ptr<Texture> picture(int w, int h, const std::function<Color32(int, int)>& at) {
    auto t = std::make_shared<Texture>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t->setPixel(x, y, at(x, y));
    t->apply();
    return t;
}

// A soft-edged disc with a pattern in it, like the game's badges.
std::shared_ptr<Texture> badge(int size, Color32 c) {
    return picture(size, size, [&](int x, int y) {
        float r = size / 2.0f, dx = x + 0.5f - r, dy = y + 0.5f - r;
        float a = std::clamp(r - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
        return Color32{c.r, uint8_t(c.g ^ (x * 8)), uint8_t(c.b ^ (y * 8)), uint8_t(a * 255)};
    });
}

GameObject& box(GameObject& parent, const char* name, Vec2 pos, Vec2 size) {
    GameObject& o = createObject(name, &parent);
    o.rect().anchoredPosition = pos;
    o.rect().sizeDelta = size;
    return o;
}

// The screen the script changes: a backdrop, scaled and tinted badges, a turned one, a
// label, a clipped panel, a masked photo and a picture partly over it.
struct Screen {
    GameObject *canvas, *badge, *tinted, *hidden, *turned, *photo, *maskObject, *over, *nearCamera, *front,
        *doomed;
    Text* label;
    RawImage* camera;
    std::shared_ptr<Texture> maskPicture, cameraPicture;
};

Screen build() {
    Screen s{};
    GameObject& canvas = createObject("Canvas");
    canvas.addComponent<Canvas>();
    s.canvas = &canvas;
    GameObject& back = box(canvas, "Back", {0, 0}, {1080, 1920});
    back.addComponent<Image>().sprite = Sprite::fromTexture(picture(8, 8, [](int x, int y) {
        return Color32{uint8_t(x * 30), uint8_t(y * 30), uint8_t((x ^ y) * 30), 255};
    }));
    auto red = Sprite::fromTexture(badge(64, {239, 71, 111, 255}));
    auto blue = Sprite::fromTexture(badge(96, {17, 138, 178, 255}));
    s.badge = &box(canvas, "Badge", {-300, 600}, {140, 140});
    s.badge->addComponent<Image>().sprite = red;
    s.tinted = &box(canvas, "Tinted", {-230, 560}, {140, 140});
    auto& tinted = s.tinted->addComponent<Image>();
    tinted.sprite = blue;
    tinted.color = {1, 1, 1, 0.5f};
    s.hidden = &box(canvas, "Hidden", {100, 600}, {200, 120});
    s.hidden->addComponent<Image>().color = {0.2f, 0.8f, 0.3f, 1};
    s.turned = &box(canvas, "Turned", {300, 400}, {150, 150});
    s.turned->addComponent<Image>().sprite = blue;
    s.turned->rect().localEulerAngles = {0, 0, 20};
    GameObject& labelObject = box(canvas, "Label", {0, 200}, {800, 100});
    s.label = &labelObject.addComponent<Text>();
    s.label->text = "Ready for <color=#FFD166FF>today's</color> match?";
    s.label->fontSize = 48;
    GameObject& panel = box(canvas, "Panel", {0, -200}, {500, 200});
    panel.addComponent<RectMask2D>();
    s.camera = &box(panel, "Camera", {120, 0}, {400, 300}).addComponent<RawImage>();
    s.cameraPicture = picture(16, 12, [](int x, int y) {
        return Color32{uint8_t(x * 16), 90, uint8_t(y * 20), 255};
    });
    s.camera->texture = s.cameraPicture;
    s.nearCamera = &box(canvas, "NearCamera", {160, -290}, {60, 60});  // over the camera's lower edge
    s.nearCamera->addComponent<Image>().color = {1, 1, 1, 0.5f};
    s.maskObject = &box(canvas, "Mask", {-200, -600}, {300, 300});
    s.maskPicture = badge(64, {255, 255, 255, 255});
    s.maskObject->addComponent<Image>().sprite = Sprite::fromTexture(s.maskPicture);
    s.maskObject->addComponent<Mask>().showMaskGraphic = false;
    s.photo = &box(*s.maskObject, "Photo", {30, 10}, {400, 400});
    s.photo->addComponent<Image>().sprite = red;
    s.over = &box(canvas, "Over", {-60, -560}, {90, 90});  // partly over the masked photo
    s.over->addComponent<Image>().color = {0.1f, 0.4f, 1, 0.6f};
    s.front = &box(canvas, "Front", {-260, 580}, {100, 100});
    s.front->addComponent<Image>().color = {1, 0.9f, 0.2f, 0.7f};
    s.doomed = &box(canvas, "Doomed", {350, -700}, {160, 90});
    s.doomed->addComponent<Image>().sprite = blue;
    return s;
}

struct Step {
    const char* what;
    std::function<void(Screen&)> change;
};

}  // namespace

class PartialRedrawTest : public EngineTest {};

TEST_F(PartialRedrawTest, EveryStepOfAScriptGivesTheWholeRedrawsPixels) {
    Canvas2 tracked, whole;
    ASSERT_TRUE(tracked.ok() && whole.ok());
    Screen s = build();
    std::vector<Step> script = {
        {"the first frame", [](Screen&) {}},
        {"an image moved",
         [](Screen& s) {
             s.badge->rect().anchoredPosition += Vec2{37, -11.5f};
         }},
        {"a label's text changed", [](Screen& s) { s.label->text = "Nobody wins alone."; }},
        {"an image hidden", [](Screen& s) { s.hidden->setActive(false); }},
        {"a tint changed",
         [](Screen& s) {
             s.tinted->getComponent<Image>()->color = {1, 0.3f, 0.3f, 0.8f};
         }},
        {"an image turned further",
         [](Screen& s) {
             s.turned->rect().localEulerAngles = {0, 0, 47};
         }},
        {"an image scaled",
         [](Screen& s) {
             s.badge->rect().localScale = {1.3f, 0.8f, 1};
         }},
        {"a masked picture moved",
         [](Screen& s) {
             s.photo->rect().anchoredPosition = {-60, 45};
         }},
        {"the mask's picture changed",
         [](Screen& s) {
             for (int x = 0; x < 64; ++x) s.maskPicture->setPixel(x, 40, {255, 255, 255, 0});
             s.maskPicture->apply();
         }},
        {"a picture over the mask moved",
         [](Screen& s) {
             s.over->rect().anchoredPosition = {-40, -610};
         }},
        {"the mask moved",
         [](Screen& s) {
             s.maskObject->rect().anchoredPosition = {-150, -640};
         }},
        {"a clipped picture's pixels changed",
         [](Screen& s) {
             s.cameraPicture->setPixel(3, 3, {255, 255, 255, 255});
             s.cameraPicture->apply();
         }},
        {"a picture over a changing one moved",
         [](Screen& s) {
             s.nearCamera->rect().anchoredPosition += Vec2{17, 6};
         }},
        {"siblings swapped places", [](Screen& s) { s.front->setSiblingIndex(1); }},
        {"an image shown again", [](Screen& s) { s.hidden->setActive(true); }},
        {"an image destroyed", [](Screen& s) { destroy(*s.doomed); }},
    };
    // A fade (drawn scaled while it lasts), then a picture moving over the faded one while it
    // settles and is drawn from a copy again.
    for (int k = 0; k < 3; ++k)
        script.push_back({"a picture fading", [k](Screen& s) {
                              s.tinted->getComponent<Image>()->color = {1, 0.3f, 0.3f, 0.7f - 0.2f * k};
                          }});
    for (int k = 0; k < DamageTracker::kSettleDraws + 2; ++k)
        script.push_back({"a picture over a settling one moved", [](Screen& s) {
                              s.front->rect().anchoredPosition += Vec2{3, -2};
                          }});
    script.push_back({"nothing changed", [](Screen&) {}});
    for (size_t n = 0; n < script.size(); ++n) {
        const Step& step = script[n];
        step.change(s);
        frames(1);  // the change settles (layout, deferred destruction)
        tracked.pass().draw();
        whole.pass().invalidate();
        whole.pass().draw();
        EXPECT_TRUE(whole.pass().lastDamage().whole);
        // Every few steps, and at the end, through PNG files' bytes (a shot's way).
        bool png = n % 8 == 0 || n + 1 == script.size();
        auto a = tracked.shot(png), b = whole.shot(png);
        ASSERT_TRUE(a && b) << step.what;
        ASSERT_EQ(a->width(), b->width());
        ASSERT_EQ(a->height(), b->height());
        auto pa = a->data(), pb = b->data();
        size_t differ = 0, first = pa.size();
        for (size_t i = 0; i < pa.size(); ++i)
            if (pa[i] != pb[i]) {
                ++differ;
                first = std::min(first, i);
            }
        EXPECT_EQ(differ, 0u) << step.what << ": first difference at pixel " << first / 4 % kW << ","
                              << first / 4 / kW << " (rows bottom first)";
    }
    // The last step changed nothing: nothing was repainted.
    EXPECT_TRUE(tracked.pass().lastDamage().none());
}

TEST_F(PartialRedrawTest, AChangedLabelRepaintsOnlyItsRectangle) {
    Canvas2 tracked;
    ASSERT_TRUE(tracked.ok());
    Screen s = build();
    frames(1);
    tracked.pass().draw();
    EXPECT_TRUE(tracked.pass().lastDamage().whole);
    s.label->text = "Tap Play when everyone is ready.";
    frames(1);
    tracked.pass().draw();
    const Damage& d = tracked.pass().lastDamage();
    ASSERT_FALSE(d.whole);
    ASSERT_EQ(d.rects.size(), 1u);
    // The label's box: 800 x 100 centred 200 above the canvas centre (SDL rows run down).
    SDL_Rect r = d.rects[0];
    EXPECT_EQ(r.x, 140);
    EXPECT_EQ(r.w, 800);
    EXPECT_EQ(r.y, 960 - 200 - 50);
    EXPECT_EQ(r.h, 100);
}

TEST_F(PartialRedrawTest, ANewSceneRepaintsTheWholeCanvas) {
    Canvas2 tracked;
    ASSERT_TRUE(tracked.ok());
    build();
    frames(1);
    tracked.pass().draw();
    tracked.pass().draw();
    EXPECT_TRUE(tracked.pass().lastDamage().none());
    World::get().destroySceneObjects();
    build();
    frames(1);
    tracked.pass().draw();
    EXPECT_TRUE(tracked.pass().lastDamage().whole);
}

TEST_F(PartialRedrawTest, ScaledCopiesGoWithTheirPicture) {
    Canvas2 canvas;
    ASSERT_TRUE(canvas.ok());
    GameObject& root = createObject("Canvas");
    root.addComponent<Canvas>();
    auto pictureOfIt = badge(64, {6, 214, 160, 255});
    GameObject& big = box(root, "Big", {0, 0}, {200, 200});
    big.addComponent<Image>().sprite = Sprite::fromTexture(pictureOfIt);
    GameObject& faded = box(root, "Faded", {0, 300}, {64, 64});  // its own size, tinted
    faded.addComponent<Image>().sprite = Sprite::fromTexture(pictureOfIt);
    faded.getComponent<Image>()->color = {1, 1, 1, 0.5f};
    GameObject& plain = box(root, "Plain", {0, -300}, {64, 64});  // its own size: no copy
    plain.addComponent<Image>().sprite = Sprite::fromTexture(pictureOfIt);
    frames(1);
    canvas.pass().draw();
    const ScaledPictures& copies = canvas.pass().scaledPictures();
    EXPECT_EQ(copies.entriesOf(pictureOfIt.get()), 2u);
    EXPECT_EQ(copies.bytes(), (200u * 200 + 64 * 64) * 4);
    // New pixels: the old copies go. A picture whose pixels change in place (a camera frame)
    // is drawn scaled from its upload from then on, not copied again for every frame.
    pictureOfIt->setPixel(30, 30, {0, 0, 0, 255});
    pictureOfIt->apply();
    canvas.pass().draw();
    EXPECT_EQ(copies.entriesOf(pictureOfIt.get()), 0u);
    GameObject& other = box(root, "Other", {300, 0}, {100, 100});
    other.addComponent<Image>().sprite = Sprite::fromTexture(badge(64, {6, 214, 160, 255}));
    canvas.pass().draw();
    EXPECT_EQ(copies.entries(), 1u);
    // Nobody holds the picture any more: its upload and every copy of it are freed.
    const Texture* gone = pictureOfIt.get();
    pictureOfIt.reset();
    destroy(big);
    destroy(faded);
    destroy(plain);
    destroy(other);
    frames(1);
    canvas.pass().draw();
    EXPECT_EQ(copies.entriesOf(gone), 0u);
    EXPECT_EQ(copies.entries(), 0u);
    EXPECT_EQ(copies.bytes(), 0u);
}

TEST_F(PartialRedrawTest, CopiesPastTheCapGoLeastRecentlyDrawnFirst) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ABGR8888);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(r, nullptr);
    {
        SDL_Texture* source = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 8, 8);
        ASSERT_NE(source, nullptr);
        // Room for three 10 x 10 copies.
        ScaledPictures copies(r, 3 * 10 * 10 * 4);
        Texture a, b;
        auto key = [&](const Texture* p, uint64_t upload, Color32 tint) {
            return ScaledPictures::Key{p, upload, {0, 0, 8, 8}, 10, 10, tint};
        };
        const Color32 white{255, 255, 255, 255}, half{255, 255, 255, 128}, red{255, 0, 0, 255};
        SDL_Texture* first = copies.get(key(&a, 1, white), source);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(copies.get(key(&a, 1, half), source), nullptr);
        ASSERT_NE(copies.get(key(&b, 2, white), source), nullptr);
        EXPECT_EQ(copies.entries(), 3u);
        EXPECT_EQ(copies.get(key(&a, 1, white), source), first);  // kept, and now the most recent
        ASSERT_NE(copies.get(key(&b, 2, red), source), nullptr);  // a fourth: the oldest goes
        EXPECT_EQ(copies.entries(), 3u);
        EXPECT_EQ(copies.bytes(), 3u * 400);
        EXPECT_EQ(copies.entriesOf(&a), 1u);  // the half-transparent one went
        // Larger than the whole cap: not kept at all.
        EXPECT_EQ(copies.get({&a, 1, {0, 0, 8, 8}, 40, 40, white}, source), nullptr);
        copies.dropPicture(&b);
        EXPECT_EQ(copies.entries(), 1u);
        EXPECT_EQ(copies.entriesOf(&b), 0u);
        SDL_DestroyTexture(source);
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
}
