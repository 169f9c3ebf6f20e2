/*
 * Checks how pictures are turned, mirrored, saved and loaded. The test pictures carry their
 * coordinates in their colours, so a moved pixel tells where it came from. The turns run in memory
 * through an access struct, while the file tests point PictureData at a temporary folder that is
 * made before each test and removed after it.
 */
#include "services/pictures/picture_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/base/log.h"

using platform::Color32;
using platform::Texture;

namespace Brightfield {

// Forwards to the turning and mirroring steps, so they can be tested without writing a file.
struct PictureDataAccess {
    static auto rotate(const Texture& t, bool cw) { return PictureData::rotateTexture(t, cw); }
    static auto flip(const Texture& t) { return PictureData::flipTexture(t); }
};

namespace {

// A picture whose every pixel tells its own coordinates.
Texture coordinates(int w, int h) {
    Texture t(w, h);
    // Coordinates are stored in one byte each, so they stay distinct only up to 256 pixels a side.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t.setPixel(x, y, Color32{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7, 255});
    return t;
}

class PictureFiles : public testing::Test {
protected:
    void SetUp() override {
        platform::Log::setQuiet(true);
        // The process id keeps test runs going on at the same time out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("bf_pictures_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        PictureData::SetFolder(dir.string());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST(PictureTurns, QuarterTurnsAndMirror) {
    Texture source = coordinates(3, 2);
    struct Case {
        bool cw;
        int x, y;
        int nx, ny;
    };
    // With y upwards, a counter-clockwise turn sends (x, y) to (h-1-y, x) and a clockwise one to
    // (y, w-1-x). For the 3x2 source, (2, 1) lands on (0, 2) or on (1, 0).
    for (const auto& c : std::vector<Case>{{false, 0, 0, 1, 0},
                                           {false, 2, 1, 0, 2},
                                           {false, 1, 0, 1, 1},
                                           {true, 0, 0, 0, 2},
                                           {true, 2, 1, 1, 0},
                                           {true, 1, 0, 0, 1}}) {
        auto turned = PictureDataAccess::rotate(source, c.cw);
        ASSERT_EQ(turned->width(), 2);
        ASSERT_EQ(turned->height(), 3);
        EXPECT_EQ(turned->getPixel(c.nx, c.ny), source.getPixel(c.x, c.y))
            << c.cw << " " << c.x << "," << c.y;
        EXPECT_GT(turned->version(), 0u);
    }
    auto back = PictureDataAccess::rotate(*PictureDataAccess::rotate(source, true), false);
    EXPECT_EQ(back->width(), 3);
    EXPECT_EQ(back->getPixels32(), source.getPixels32());

    auto mirrored = PictureDataAccess::flip(source);
    EXPECT_EQ(mirrored->width(), 3);
    // Mirroring swaps columns 0 and 2 and leaves the middle column in place.
    EXPECT_EQ(mirrored->getPixel(0, 1), source.getPixel(2, 1));
    EXPECT_EQ(mirrored->getPixel(1, 0), source.getPixel(1, 0));
}

TEST_F(PictureFiles, SaveAddsNoExtensionLoadAddsPng) {
    Texture picture = coordinates(4, 2);
    ASSERT_TRUE(PictureData::SavePicture("avatar.png", picture, 2.0f));
    EXPECT_TRUE(std::filesystem::exists(dir / "avatar.png"));
    auto loaded = PictureData::LoadPicture("avatar");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->width(), 2);
    EXPECT_EQ(loaded->height(), 4);
    // The 4x2 picture comes back 2x4 with x and y swapped, which equals a counter-clockwise turn
    // followed by a mirror: (3, 1) goes to (0, 3), then to (1, 3).
    EXPECT_EQ(loaded->getPixel(1, 3), picture.getPixel(3, 1));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(loaded->getPixel(x, y), picture.getPixel(y, x));
    // Saving again replaces the file.
    ASSERT_TRUE(PictureData::SavePicture("avatar.png", coordinates(1, 1), 1.0f));
    EXPECT_EQ(PictureData::LoadPicture("avatar")->width(), 1);
}

TEST_F(PictureFiles, MissingOrUnreadableFiles) {
    EXPECT_EQ(PictureData::LoadPicture("absent"), nullptr);
    EXPECT_TRUE(platform::Log::contains("LoadPicture: cannot read"));
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // LoadPicture reads it.
    std::ofstream(dir / "junk.png") << "not a png";
    EXPECT_EQ(PictureData::LoadPicture("junk"), nullptr);
    // The parent folder does not exist: saving reports false and does not create it.
    EXPECT_FALSE(PictureData::SavePicture("no/such/folder.png", coordinates(1, 1), 1.0f));
    EXPECT_TRUE(platform::Log::contains("SavePicture: cannot write"));
}

}  // namespace
}  // namespace Brightfield
