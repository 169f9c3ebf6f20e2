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
#include "services/share/image_uploader.h"
#include "test_http_server.h"

namespace Brightfield {
namespace {

// load() replaces the scene's objects, so the helpers look the screen up on each call and the
// tests don't hold on to it across loads.
class PictureScreenTest : public PhotoTest {
protected:
    static PictureScreen* screen() { return platform::findObjectOfType<PictureScreen>(); }
    // Needs a screen: it is dereferenced unchecked, which is why the waits below test screen()
    // before they call display().
    static platform::GameObject& display() { return screen()->webCamDisplay->gameObject(); }
    // Called before load(), so that the settings are in place when the screen starts its camera.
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
    // Order decides between equals: of two front cameras the earlier, front1, wins although a back
    // camera is listed before it, and with no front camera the first entry, b1, is taken.
    for (const auto& c : std::vector<Case>{{{{"back", false}}, "back"},
                                           {{{"back", false}, {"front1", true}, {"front2", true}}, "front1"},
                                           {{{"b1", false}, {"b2", false}}, "b1"},
                                           {{}, ""}})
        EXPECT_EQ(PictureScreen::ChooseCamera(c.cameras), c.chosen);
}

// A quarter turn and mirroring together. The turn shows in the display's angle and in ccwNeeded,
// which is the camera's angle negated; the mirroring shows in the negative x scale and the flipped
// uvRect.
TEST_F(PictureScreenTest, AdjustCameraWithARotatedMirrored1280x720Camera) {
    camera(1280, 720, 90, true);
    load("Picture");
    ASSERT_NE(screen(), nullptr);
    ASSERT_TRUE(runUntil([] { return screen() && display().activeSelf(); }));
    EXPECT_EQ(display().rect().localScale, (platform::Vec3{-1, 1, 1}));
    EXPECT_EQ(display().rect().pivot, (platform::Vec2{0.5f, 0.5f}));
    // This and the upright case below both fit 180 + ccwNeeded: 180 - 90 = 90 here, 180 + 0 = 180
    // there.
    EXPECT_EQ(display().rect().localEulerAngles, (platform::Vec3{0, 0, 90}));
    EXPECT_EQ(Session::ccwNeeded, -90);
    // Width over height of the unturned frame, 1280 / 720, even though the camera is rotated by 90
    // degrees; the turned ratio would be 0.5625.
    EXPECT_NEAR(Session::videoRatio, 1.7777778f, 1e-6);
    EXPECT_NEAR(display().getComponent<platform::AspectRatioFitter>()->aspectRatio, 1.7777778f, 1e-6);
    // Starting at u = 1 with width -1 reads the texture from right to left: a quarter of the way
    // across the display, u is 1 - 0.25 = 0.75.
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
    // Stopped while the placeholder is still up, the camera delivers no real frame, so the five
    // frames that follow give the display no reason to appear.
    screen()->webCamTexture->stop();
    frames(5);
    EXPECT_FALSE(display().activeSelf());
    screen()->ApplySkin(2);
    EXPECT_EQ(Session::ActiveSkinColor, AppData::Skins()[2]);
}

TEST_F(PictureScreenTest, FaceFramesAndSkinPreselection) {
    // Set to something other than 0 before loading, so the check for index 0 below can't pass just
    // because the session started there.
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
    // The colour is checked with no frame in between, so the button's handler must set it within
    // the click itself.
    swatch->getComponent<platform::Button>()->click();
    EXPECT_EQ(Session::ActiveSkinColor, AppData::Skins()[3]);
    platform::SceneManager::loadSceneNow("Picture");
    frames(1);
    EXPECT_EQ(screen()->skinMain->color, AppData::Skins()[3]);
    EXPECT_EQ(Session::ActiveSkinColor, AppData::Skins()[3]);
}

TEST_F(PictureScreenTest, SelectMaskTakesThePhotoStopsTheCameraAndUploads) {
    // Gives the same answer to any request; the link inside the XML is what must end up in
    // Session::ActiveFaceSnapUrl.
    testsupport::TestHttpServer host([](const testsupport::ServerRequest&) {
        return testsupport::ServerReply{200, "<data><link>http://host/i/face.png</link></data>"};
    });
    platform::Settings settings;
    settings.imageHost.baseUrl = host.url("");
    // Has to come before SelectMask(), which starts the upload to the host named in the current
    // settings.
    platform::Settings::setCurrent(settings);
    camera(320, 240, 0, false);
    load("Picture");
    ASSERT_TRUE(runUntil([] { return screen() && display().activeSelf(); }));
    frames(2);
    // Copied just before the photo, with no frame run in between, so the snap can be compared with
    // it pixel for pixel.
    auto frame = screen()->webCamTexture->getPixels32();
    // The plain pointer stays usable after SelectMask() because the scene change is only pending
    // then; the screen that owns the camera goes when a later frame applies it.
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
    // The log gets the first 16 of the link's 22 characters and then dots, so the file name at its
    // end must not appear in any line.
    EXPECT_TRUE(platform::Log::contains("Upload FaceSnap complete: http://host/i/fa..."));
    EXPECT_FALSE(platform::Log::contains("face.png"));
    // The face photo and the screenshot have separate links; this upload may fill only its own.
    EXPECT_TRUE(Session::ActiveScreenshotUrl.empty());

    // A failed upload keeps the earlier link.
    settings.imageHost.baseUrl = "http://127.0.0.1:" + std::to_string(testsupport::unusedPort());
    platform::Settings::setCurrent(settings);
    load("Picture");
    ASSERT_TRUE(runUntil([] { return screen() && display().activeSelf(); }));
    screen()->SelectMask();
    // The count returns to 0 after a failure as well as after a success, so the wait only shows
    // that the upload has ended; the link below tells which it was.
    ASSERT_TRUE(runUntil([] { return ImageUploader::InFlight() == 0; }));
    EXPECT_EQ(Session::ActiveFaceSnapUrl, "http://host/i/face.png");
}

TEST_F(PictureScreenTest, LeavingStopsTheCameraAndTakesNoPhoto) {
    load("Picture");
    platform::CameraTexture* cam = screen()->webCamTexture.get();
    ASSERT_TRUE(cam->isPlaying());
    // No frame runs before the next check, so Back() itself must stop the camera and can't leave
    // it to the scene's removal, after which cam would dangle.
    screen()->Back();
    EXPECT_FALSE(cam->isPlaying());
    EXPECT_EQ(Session::ActiveFaceSnap, nullptr);
}

TEST_F(PictureScreenTest, APictureFileAsTheCamera) {
    platform::Texture still(200, 150);
    // Red and green hold the pixel's own position, which fits a byte as x ends at 199 and y at
    // 149. Pixel (10, 20) is {10, 20, 9, 255}; flipped top to bottom it would have green 129 and
    // fail the comparison below.
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) still.setPixel(x, y, {uint8_t(x), uint8_t(y), 9, 255});
    auto png = still.encodePNG();
    auto path = dataDir / "face.png";
    {
        // The inner block closes the stream, so the whole file is on disk before the camera is
        // pointed at it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    platform::Cameras::configure(path.string());
    load("Picture");
    ASSERT_TRUE(runUntil([] { return screen() && display().activeSelf(); }));
    screen()->SelectMask();
    ASSERT_NE(Session::ActiveFaceSnap, nullptr);
    EXPECT_EQ(Session::ActiveFaceSnap->width(), 200);
    // Exact equality is fair because PNG is lossless and the photo keeps the file's 200 pixel
    // width.
    EXPECT_EQ(Session::ActiveFaceSnap->getPixel(10, 20), still.getPixel(10, 20));
    frames(1);  // the change to the hair screen

    // A file that is no picture: the platform falls back to a picture of its own, logged.
    std::ofstream(dataDir / "bad.png") << "not a picture";
    platform::Cameras::configure((dataDir / "bad.png").string());
    load("Picture");
    frames(3);
    ASSERT_NE(screen(), nullptr);
    // An unreadable file must not leave the screen without a running camera.
    EXPECT_TRUE(screen()->webCamTexture->isPlaying());
}

}  // namespace
}  // namespace Brightfield
