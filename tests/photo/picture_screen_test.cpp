// The camera picture screen on the game's own Picture scene, with the synthetic camera.
#include "screens/avatar/picture_screen.h"

#include <cmath>
#include <fstream>

#include "model/app_data.h"
#include "model/session.h"
#include "photo_fixture.h"
#include "platform/core/scene.h"
#include "platform/devices/camera.h"
#include "platform/io/settings.h"
#include "platform/ui/input.h"
#include "platform/ui/widgets.h"
#include "services/share/image_uploader.h"
#include "test_http_server.h"

namespace Brightfield {
namespace {

class PictureScreenTest : public PhotoTest {
protected:
    static PictureScreen* screen() { return platform::findObjectOfType<PictureScreen>(); }
    static platform::GameObject& display() { return screen()->webCamDisplay->gameObject(); }
    static void camera(int w, int h, int angle, bool mirrored) {
        platform::SyntheticCameraSettings s;
        s.width = w;
        s.height = h;
        s.rotationAngle = angle;
        s.verticallyMirrored = mirrored;
        platform::Cameras::setSynthetic(s);
    }
};

TEST(PictureCameraChoice, FirstFrontFacingElseFirst) {
    using platform::CameraDevice;
    struct Case {
        std::vector<CameraDevice> cameras;
        std::string chosen;
    };
    for (const auto& c : std::vector<Case>{{{{"back", false}}, "back"},
                                           {{{"back", false}, {"front1", true}, {"front2", true}}, "front1"},
                                           {{{"b1", false}, {"b2", false}}, "b1"},
                                           {{}, ""}})
        EXPECT_EQ(PictureScreen::ChooseCamera(c.cameras), c.chosen);
}

TEST_F(PictureScreenTest, AdjustCameraWithARotatedMirrored1280x720Camera) {
    camera(1280, 720, 90, true);
    load("Picture");
    ASSERT_NE(screen(), nullptr);
    ASSERT_TRUE(runUntil([] { return screen() && display().activeSelf(); }));
    EXPECT_EQ(display().rect().localScale, (platform::Vec3{-1, 1, 1}));
    EXPECT_EQ(display().rect().pivot, (platform::Vec2{0.5f, 0.5f}));
    EXPECT_EQ(display().rect().localEulerAngles, (platform::Vec3{0, 0, 90}));
    EXPECT_EQ(Session::ccwNeeded, -90);
    EXPECT_NEAR(Session::videoRatio, 1.7777778f, 1e-6);
    EXPECT_NEAR(display().getComponent<platform::AspectRatioFitter>()->aspectRatio, 1.7777778f, 1e-6);
    EXPECT_EQ(screen()->webCamDisplay->uvRect, (platform::Rect{1, 0, -1, 1}));
    EXPECT_EQ(Session::uvRect, (UvRect{1, 0, -1, 1}));
    EXPECT_EQ(screen()->webCamDisplay->texture, screen()->webCamTexture->texture());
}

TEST_F(PictureScreenTest, AnUprightCameraAndTheDisplayHiddenUntilItRuns) {
    camera(640, 480, 0, false);
    load("Picture");
    ASSERT_TRUE(runUntil([] { return screen() && display().activeSelf(); }));
    EXPECT_EQ(display().rect().localEulerAngles, (platform::Vec3{0, 0, 180}));
    EXPECT_EQ(Session::ccwNeeded, 0);
    EXPECT_EQ(Session::uvRect, (UvRect{0, 0, 1, 1}));
    EXPECT_NEAR(Session::videoRatio, 640.0f / 480.0f, 1e-6);

    // A camera that never starts keeps the display hidden; the other controls work.
    load("Picture");  // started: the camera still shows its 16 by 16 placeholder
    ASSERT_FALSE(display().activeSelf());
    screen()->webCamTexture->stop();
    frames(5);
    EXPECT_FALSE(display().activeSelf());
    screen()->ApplySkin(2);
    EXPECT_EQ(Session::ActiveSkinColor, AppData::Skins()[2]);
}

TEST_F(PictureScreenTest, FaceFramesAndSkinPreselection) {
    Session::ActiveFaceIndex = 2;
    load("Picture");
    const auto& faces = AppData::Faces();
    ASSERT_GE(faces.size(), 2u);
    EXPECT_EQ(screen()->faceScroll->itemCount(), static_cast<int>(faces.size()));
    // The list starts at frame 0, whatever was chosen before.
    ASSERT_TRUE(runUntil([] { return !screen()->faceScroll->isSnapping(); }));
    frames(2);
    EXPECT_EQ(Session::ActiveFaceIndex, 0);
    EXPECT_EQ(screen()->faceOutline->sprite->name, faces[0].outline);
    EXPECT_EQ(screen()->faceMask->sprite->name, faces[0].mask);
    EXPECT_EQ(screen()->faceOverlay->sprite->name, faces[0].overlay);
    // No skin chosen yet: swatch 0.
    EXPECT_EQ(Session::ActiveSkinColor, AppData::Skins()[0]);
    EXPECT_EQ(screen()->skinMain->color, AppData::Skins()[0]);
    EXPECT_EQ(screen()->skinSecondary->color, AppData::Skins()[0]);

    // A swatch tapped by code as its button would; then a second visit shows it again.
    auto* swatch = find("Canvas/Skins/Skin3");
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->getComponent<platform::Image>()->color, AppData::Skins()[3]);
    swatch->getComponent<platform::Button>()->click();
    EXPECT_EQ(Session::ActiveSkinColor, AppData::Skins()[3]);
    platform::SceneManager::loadSceneNow("Picture");
    frames(1);
    EXPECT_EQ(screen()->skinMain->color, AppData::Skins()[3]);
    EXPECT_EQ(Session::ActiveSkinColor, AppData::Skins()[3]);
}

TEST_F(PictureScreenTest, SelectMaskTakesThePhotoStopsTheCameraAndUploads) {
    testsupport::TestHttpServer host([](const testsupport::ServerRequest&) {
        return testsupport::ServerReply{200, "<data><link>http://host/i/face.png</link></data>"};
    });
    platform::Settings settings;
    settings.imageHost.baseUrl = host.url("");
    platform::Settings::setCurrent(settings);
    camera(320, 240, 0, false);
    load("Picture");
    ASSERT_TRUE(runUntil([] { return screen() && display().activeSelf(); }));
    frames(2);
    auto frame = screen()->webCamTexture->getPixels32();
    platform::CameraTexture* cam = screen()->webCamTexture.get();
    screen()->SelectMask();
    EXPECT_FALSE(cam->isPlaying());
    ASSERT_NE(Session::ActiveFaceSnap, nullptr);
    EXPECT_EQ(Session::ActiveFaceSnap->width(), 320);
    EXPECT_EQ(Session::ActiveFaceSnap->height(), 240);
    EXPECT_EQ(Session::ActiveFaceSnap->format(), platform::Texture::RGBA32);
    EXPECT_EQ(Session::ActiveFaceSnap->getPixels32(), frame);  // unchanged: no crop, turn or mirror
    EXPECT_TRUE(platform::SceneManager::hasPendingLoad());
    EXPECT_EQ(ImageUploader::InFlight(), 1);
    // The upload goes on after the change to the hair screen.
    ASSERT_TRUE(runUntil([] { return ImageUploader::InFlight() == 0; }));
    EXPECT_NE(platform::SceneManager::activeSceneName(), "Picture");
    EXPECT_EQ(Session::ActiveFaceSnapUrl, "http://host/i/face.png");
    EXPECT_TRUE(platform::Log::contains("Upload FaceSnap complete: http://host/i/fa..."));
    EXPECT_FALSE(platform::Log::contains("face.png"));
    EXPECT_TRUE(Session::ActiveScreenshotUrl.empty());

    // A failed upload keeps the earlier link.
    settings.imageHost.baseUrl = "http://127.0.0.1:" + std::to_string(testsupport::unusedPort());
    platform::Settings::setCurrent(settings);
    load("Picture");
    ASSERT_TRUE(runUntil([] { return screen() && display().activeSelf(); }));
    screen()->SelectMask();
    ASSERT_TRUE(runUntil([] { return ImageUploader::InFlight() == 0; }));
    EXPECT_EQ(Session::ActiveFaceSnapUrl, "http://host/i/face.png");
}

// The canvas pixel under a point of the finished frame.
platform::Color32 pixelAt(platform::Vec2 p) {
    return platform::Engine::get().readPixels({std::floor(p.x), std::floor(p.y), 1, 1})->getPixel(0, 0);
}

bool navy(platform::Color32 c) { return c.r < 60 && c.g < 70 && c.b < 120; }

// Which items of a row show their ring, read off the screen: the point `reach` units left of
// each item's centre lies on its ring, and on the sky between the items when it has none.
std::vector<bool> ringed(const std::string& items, int count, float reach) {
    std::vector<bool> marks;
    for (int i = 0; i < count; ++i) {
        auto* item = platform::findObject(items + std::to_string(i));
        marks.push_back(item && navy(pixelAt(platform::centerOf(*item) - platform::Vec2{reach, 0})));
    }
    return marks;
}

std::vector<bool> only(int chosen, int count) {
    std::vector<bool> marks(count, false);
    marks[chosen] = true;
    return marks;
}

TEST_F(PictureScreenTest, TheChosenSwatchAndFrameCarryARingThatMovesWithTheChoice) {
    load("Picture");
    ASSERT_TRUE(runUntil([] { return !screen()->faceScroll->isSnapping(); }));
    const int skins = static_cast<int>(AppData::Skins().size());
    const int faces = static_cast<int>(AppData::Faces().size());
    frames(1);
    EXPECT_EQ(ringed("Canvas/Skins/Skin", skins, 64), only(0, skins));
    EXPECT_EQ(ringed("Canvas/FaceList/Faces/Face", faces, 121), only(0, faces));

    find("Canvas/Skins/Skin3")->getComponent<platform::Button>()->click();
    find("Canvas/FaceList/Faces/Face2")->getComponent<platform::Button>()->click();
    ASSERT_TRUE(
        runUntil([] { return Session::ActiveFaceIndex == 2 && !screen()->faceScroll->isSnapping(); }));
    frames(1);
    EXPECT_EQ(ringed("Canvas/Skins/Skin", skins, 64), only(3, skins));
    EXPECT_EQ(ringed("Canvas/FaceList/Faces/Face", faces, 121), only(2, faces));
    EXPECT_EQ(screen()->faceOutline->sprite->name, AppData::Faces()[2].outline);
}

// Every frame shows the whole row of frames inside the screen, the first one leftmost.
TEST_F(PictureScreenTest, TheFrameRowStartsAtItsFirstCardWithEveryCardWhole) {
    load("Picture");
    ASSERT_TRUE(runUntil([] { return !screen()->faceScroll->isSnapping(); }));
    platform::Vec2 corners[4];
    float left = 0;
    for (int i = 0; i < static_cast<int>(AppData::Faces().size()); ++i) {
        auto* card = find("Canvas/FaceList/Faces/Face" + std::to_string(i));
        ASSERT_NE(card, nullptr);
        card->rect().worldCorners(corners);
        EXPECT_GE(corners[0].x, 0) << card->name();
        EXPECT_LE(corners[2].x, platform::kCanvasSize.x) << card->name();
        if (i > 0) {
            EXPECT_GT(corners[0].x, left) << card->name();
        }
        left = corners[0].x;
    }
}

// The ears and the neck around the face are drawn opaque in the chosen skin colour, as the
// body's own art has them, with nothing pale laid over them.
TEST_F(PictureScreenTest, EarsAndNeckShowTheChosenSkinOpaque) {
    load("Picture");
    for (int skin : {3, 5}) {
        screen()->ApplySkin(skin);
        frames(1);
        platform::Vec2 corners[4];
        find("Canvas/Preview/Layer")->rect().worldCorners(corners);
        // Points of the body's art (600 by 900, from its top left) and the art's shade there:
        // the left and right ear's outer part (white), the neck below the face (its shadow).
        struct Point {
            platform::Vec2 art;
            float shade;
        };
        for (Point point : {Point{{118, 265}, 1}, Point{{482, 265}, 1}, Point{{250, 415}, 226 / 255.0f}}) {
            const platform::Vec2 art = point.art;
            const platform::Color32 seen = pixelAt({corners[0].x + art.x, corners[2].y - art.y});
            platform::Color skinColour = AppData::Skins()[skin];
            const platform::Color32 want =
                platform::Color{skinColour.r * point.shade, skinColour.g * point.shade,
                                skinColour.b * point.shade, 1}
                    .to32();
            EXPECT_NEAR(seen.r, want.r, 4) << "skin " << skin << " at " << art.x << "," << art.y;
            EXPECT_NEAR(seen.g, want.g, 4) << "skin " << skin << " at " << art.x << "," << art.y;
            EXPECT_NEAR(seen.b, want.b, 4) << "skin " << skin << " at " << art.x << "," << art.y;
        }
    }
}

TEST_F(PictureScreenTest, LeavingStopsTheCameraAndTakesNoPhoto) {
    load("Picture");
    platform::CameraTexture* cam = screen()->webCamTexture.get();
    ASSERT_TRUE(cam->isPlaying());
    screen()->Back();
    EXPECT_FALSE(cam->isPlaying());
    EXPECT_EQ(Session::ActiveFaceSnap, nullptr);
}

TEST_F(PictureScreenTest, APictureFileAsTheCamera) {
    platform::Texture still(200, 150);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) still.setPixel(x, y, {uint8_t(x), uint8_t(y), 9, 255});
    auto png = still.encodePNG();
    auto path = dataDir / "face.png";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    platform::Cameras::configure(path.string());
    load("Picture");
    ASSERT_TRUE(runUntil([] { return screen() && display().activeSelf(); }));
    screen()->SelectMask();
    ASSERT_NE(Session::ActiveFaceSnap, nullptr);
    EXPECT_EQ(Session::ActiveFaceSnap->width(), 200);
    EXPECT_EQ(Session::ActiveFaceSnap->getPixel(10, 20), still.getPixel(10, 20));
    frames(1);  // the change to the hair screen

    // A file that is no picture: the platform falls back to a picture of its own, logged.
    std::ofstream(dataDir / "bad.png") << "not a picture";
    platform::Cameras::configure((dataDir / "bad.png").string());
    load("Picture");
    frames(3);
    ASSERT_NE(screen(), nullptr);
    EXPECT_TRUE(screen()->webCamTexture->isPlaying());
}

}  // namespace
}  // namespace Brightfield
