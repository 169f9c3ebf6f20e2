/*
 * Checks the camera layer without needing a real camera. The tests choose a source through the
 * static Cameras settings, open a CameraTexture on it, call play and then update, and look at the
 * size, pixels and version of its texture. The sources are a generated pattern, a picture file,
 * and plain files posing as V4L2 device nodes. Since the settings are shared by the whole process,
 * the fixture puts them back around a test.
 */
#include "platform/devices/camera.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/base/log.h"
#include "platform/devices/camera_v4l2.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Gives a test its own directory, named by process id and test name so that parallel runs do not
// collide, and resets the shared camera settings before and after it.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("bf_camera_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        Cameras::setSynthetic({});
        Cameras::configure("synthetic");
    }
    void TearDown() override {
        Cameras::setSynthetic({});
        Cameras::configure("v4l2");
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

// Runs the same steps for a landscape, a rotated and mirrored, and a portrait setting. The
// settings are made before the CameraTexture, and the size is checked after the first update.
TEST_F(CameraTest, SyntheticSettingsReachTheTexture) {
    struct Case {
        int w, h, rotation;
        bool mirrored;
    } cases[] = {{320, 240, 0, false}, {1280, 720, 90, true}, {240, 320, 270, false}};
    for (const auto& c : cases) {
        SyntheticCameraSettings s;
        s.width = c.w;
        s.height = c.h;
        s.rotationAngle = c.rotation;
        s.verticallyMirrored = c.mirrored;
        Cameras::setSynthetic(s);
        auto devices = Cameras::list();
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_TRUE(devices[0].isFrontFacing);

        CameraTexture cam(devices[0].name);
        EXPECT_FALSE(cam.isPlaying());
        EXPECT_EQ(cam.width(), 16);  // no frame yet
        cam.play();
        EXPECT_TRUE(cam.isPlaying());
        cam.update();
        EXPECT_TRUE(cam.didUpdateThisFrame());
        EXPECT_EQ(cam.width(), c.w);
        EXPECT_EQ(cam.height(), c.h);
        EXPECT_EQ(cam.videoRotationAngle(), c.rotation);
        EXPECT_EQ(cam.videoVerticallyMirrored(), c.mirrored);
        EXPECT_EQ(cam.getPixels32().size(), size_t(c.w) * c.h);
        cam.stop();
        EXPECT_FALSE(cam.isPlaying());
    }
}

TEST_F(CameraTest, PatternMovesFrameByFrameInOneTexture) {
    CameraTexture cam;
    cam.play();
    // Taken before the first frame, so the checks below also show that update draws into the
    // existing texture and reports the change through its version.
    auto texture = cam.texture();
    cam.update();
    auto first = cam.getPixels32();
    auto version = texture->version();
    cam.update();
    EXPECT_EQ(cam.texture(), texture);  // the same texture, new pixels
    EXPECT_GT(texture->version(), version);
    EXPECT_NE(cam.getPixels32(), first);
    // The up mark: red in the picture's top-left corner (the last stored row).
    EXPECT_EQ(texture->getPixel(0, texture->height() - 1), (Color32{255, 0, 0, 255}));

    cam.stop();
    version = texture->version();
    cam.update();
    EXPECT_EQ(texture->version(), version);  // a stopped camera keeps its last frame
    EXPECT_FALSE(cam.didUpdateThisFrame());
}

// Neither camera is passed to updateAll, which has to find both itself. With the settings reset by
// the fixture the picture is 640 by 480.
TEST_F(CameraTest, UpdateAllFeedsEveryLiveCamera) {
    CameraTexture a, b;
    a.play();
    b.play();
    CameraTexture::updateAll();
    EXPECT_EQ(a.width(), 640);
    EXPECT_EQ(b.height(), 480);
}

// The marked pixels sit in opposite corners of a 4 by 2 picture, so a flip or a mirroring on the
// way through PNG would show.
TEST_F(CameraTest, StillPictureFromAFile) {
    Texture picture(4, 2);
    picture.setPixel(3, 1, {10, 20, 30, 255});
    picture.setPixel(0, 0, {200, 0, 0, 255});
    auto png = picture.encodePNG();
    auto path = (dir_ / "face.png").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // camera reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));

    Cameras::configure(path);
    CameraTexture cam(Cameras::list().front().name);
    cam.play();
    cam.update();
    EXPECT_EQ(cam.width(), 4);
    EXPECT_EQ(cam.height(), 2);
    EXPECT_EQ(cam.getPixels32(), picture.getPixels32());

    // A set size scales the picture.
    auto s = Cameras::synthetic();
    // Twice the size in both directions: the corner pixel (3, 1) of the 4 by 2 picture must turn
    // up in the corner (7, 3) of the 8 by 4 one.
    s.width = 8;
    s.height = 4;
    Cameras::setSynthetic(s);
    CameraTexture big;
    big.play();
    big.update();
    EXPECT_EQ(big.width(), 8);
    EXPECT_EQ(big.texture()->getPixel(7, 3), (Color32{10, 20, 30, 255}));
    EXPECT_EQ(big.texture()->getPixel(0, 0), (Color32{200, 0, 0, 255}));
}

// A missing picture does not stop the camera: it still delivers frames, at the default width of
// 640, and leaves a log line.
TEST_F(CameraTest, UnreadablePictureShowsThePattern) {
    Cameras::configure((dir_ / "missing.png").string());
    CameraTexture cam;
    cam.play();
    cam.update();
    EXPECT_TRUE(Log::contains("showing the test pattern"));
    EXPECT_EQ(cam.width(), 640);
}

TEST_F(CameraTest, V4L2ListingSkipsWhatItCannotOpen) {
    EXPECT_TRUE(Cameras::listV4L2(dir_.string()).empty());  // no nodes at all
    EXPECT_TRUE(Cameras::listV4L2((dir_ / "nowhere").string()).empty());
    std::ofstream(dir_ / "video0") << "not a device";
    std::ofstream(dir_ / "video1") << "not a device";
    std::ofstream(dir_ / "videotape") << "ignored";
    // Starts from an empty log, so that the checks below see just what this listing wrote.
    Log::clear();
    EXPECT_TRUE(Cameras::listV4L2(dir_.string()).empty());
    EXPECT_TRUE(Log::contains("video0 is not a V4L2 device"));
    EXPECT_TRUE(Log::contains("video1 is not a V4L2 device"));  // the list went on
    EXPECT_FALSE(Log::contains("videotape"));
}

// Covers two ways to fail: a file that exists but is no device, and a path that does not exist.
// After the failed start, grab must report false as well.
TEST_F(CameraTest, V4L2CameraThatCannotStartSaysSo) {
    std::ofstream(dir_ / "video0") << "not a device";
    V4L2Camera notACamera((dir_ / "video0").string());
    EXPECT_FALSE(notACamera.start(640, 480));
    V4L2Camera missing((dir_ / "video9").string());
    EXPECT_FALSE(missing.start(0, 0));
    EXPECT_TRUE(Log::contains("Camera: cannot open " + (dir_ / "video9").string()));
    Texture t(1, 1);
    EXPECT_FALSE(missing.grab(t));
}

TEST_F(CameraTest, WithoutACameraTheSyntheticOneIsOffered) {
    Cameras::configure("v4l2");
    auto devices = Cameras::list();
    ASSERT_FALSE(devices.empty());
    // The result depends on the machine: where a real camera is found, the test asks just for a
    // list that is not empty.
    if (Cameras::listV4L2().empty()) {
        EXPECT_EQ(devices, (std::vector<CameraDevice>{{"Synthetic Camera", true}}));
        CameraTexture cam(devices[0].name);
        cam.play();
        cam.update();
        EXPECT_EQ(cam.width(), 640);
    }
}

}  // namespace
