// Faults of the picture files and the texture text form: a full device, a folder in place of
// a file, and text forms cut or corrupted in transit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/base/log.h"
#include "services/pictures/picture_data.h"
#include "services/pictures/texture_serializer.h"

namespace Brightfield {
namespace {

namespace fs = std::filesystem;

platform::Texture gradient(int w, int h) {
    platform::Texture t(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t.setPixel(x, y, {uint8_t(x * 7), uint8_t(y * 5), uint8_t(x ^ y), uint8_t(255 - x)});
    return t;
}

class PictureFileFaults : public testing::Test {
protected:
    void SetUp() override {
        platform::Log::setQuiet(true);
        platform::Log::clear();
        saved = PictureData::Folder();
    }
    void TearDown() override { PictureData::SetFolder(saved); }
    std::string saved;
};

TEST_F(PictureFileFaults, AFullDeviceIsAFailedSave) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    PictureData::SetFolder("/dev");
    EXPECT_FALSE(PictureData::SavePicture("full", gradient(4, 4), 1.0f));
    EXPECT_TRUE(platform::Log::contains("SavePicture: cannot write /dev/full"));
}

TEST_F(PictureFileFaults, AFolderIsNoPicture) {
    fs::path dir = fs::temp_directory_path() / ("bf_photo_pictures_" + std::to_string(::getpid()));
    fs::create_directories(dir / "folder.png");
    PictureData::SetFolder(dir.string());
    EXPECT_EQ(PictureData::LoadPicture("folder"), nullptr);
    EXPECT_FALSE(PictureData::SavePicture("folder.png", gradient(2, 2), 1.0f));
    std::ofstream(dir / "empty.png").flush();
    EXPECT_EQ(PictureData::LoadPicture("empty"), nullptr);
    fs::remove_all(dir);
}

TEST(TextFormFaults, RoundTripOfAPictureAndCutTexts) {
    platform::Log::setQuiet(true);
    platform::Texture picture = gradient(37, 23);
    std::string text;
    for (const auto& piece : TextureSerializer::Texture2DToString(&picture, 1000)) text += piece;
    auto back = TextureSerializer::StringToTexture2D(text);
    ASSERT_EQ(back->width(), 37);
    ASSERT_EQ(back->height(), 23);
    EXPECT_EQ(back->getPixels32(), picture.getPixels32());

    // A text cut in the middle, or with a character changed, is no picture: a 1 by 1 texture.
    for (const std::string& damaged : {text.substr(0, text.size() / 2), text.substr(0, text.size() - 1),
                                       std::string("X") + text.substr(1)}) {
        auto t = TextureSerializer::StringToTexture2D(damaged);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width(), 1);
    }
}

}  // namespace
}  // namespace Brightfield
