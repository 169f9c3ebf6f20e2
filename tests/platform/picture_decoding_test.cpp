// Pictures of a scene are decoded when they are first drawn or read, and the draw pass lets a
// picture from a file drop its pixels once the renderer has them: a read after that decodes
// the file again and gets the same pixels.
#include "engine_fixture.h"
#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/ui/widgets.h"

using namespace platform;

namespace {

class PictureDecodingTest : public EngineTest {
protected:
    static std::shared_ptr<Texture> pictureOf(const char* object) {
        GameObject* o = findObject(object, true);
        if (!o || !o->getComponent<Image>() || !o->getComponent<Image>()->sprite) return nullptr;
        return o->getComponent<Image>()->sprite->texture;
    }
    // The canvas pixel at the centre of the shown picture, from this frame (drawn for it).
    static Color32 canvasCentre() { return Engine::get().readPixels({540, 960, 1, 1})->getPixel(0, 0); }
    static std::shared_ptr<Texture> fromFile(const char* name) {
        auto path = Resources::find(std::string("art/") + name + ".png");
        return path ? Texture::loadFile(path->string()) : nullptr;
    }
};

TEST_F(PictureDecodingTest, APictureASceneNamesButNeverShowsIsNeverDecoded) {
    const uint64_t before = Texture::fileDecodes();
    ASSERT_TRUE(SceneManager::loadSceneNow("Pictures"));
    auto shown = pictureOf("Shown"), hidden = pictureOf("Hidden");
    ASSERT_TRUE(shown && hidden);
    // Loading the scene reads the files' headers: the sizes are known, nothing is decoded.
    EXPECT_EQ(hidden->width(), 64);
    EXPECT_EQ(hidden->height(), 48);
    EXPECT_EQ(Texture::fileDecodes(), before);
    frames(3);  // headless frames are not drawn
    EXPECT_EQ(Texture::fileDecodes(), before);

    canvasCentre();  // draws the frame: the shown picture alone is decoded
    EXPECT_EQ(Texture::fileDecodes(), before + 1);
    EXPECT_FALSE(hidden->pixelsInMemory());
    frames(2);
    canvasCentre();
    EXPECT_EQ(Texture::fileDecodes(), before + 1);  // the renderer keeps what it was given
}

TEST_F(PictureDecodingTest, AnUploadedPictureDropsItsPixelsAndAReadDecodesThemAgain) {
    ASSERT_TRUE(SceneManager::loadSceneNow("Pictures"));
    auto shown = pictureOf("Shown");
    auto file = fromFile("disc");
    ASSERT_TRUE(shown && file);
    frames(1);
    const Color32 drawn = canvasCentre();
    EXPECT_NE(drawn, (Color32{0, 0, 0, 255}));  // the picture shows, over the black canvas
    EXPECT_FALSE(shown->pixelsInMemory());

    const uint64_t before = Texture::fileDecodes();
    EXPECT_EQ(shown->getPixels32(), file->getPixels32());
    EXPECT_EQ(Texture::fileDecodes(), before + 1);
    // Read back, the picture stays on the renderer as it was: the next frame draws the same,
    // and the same as the picture decoded at once and never released.
    frames(1);
    EXPECT_EQ(canvasCentre(), drawn);
    findObject("Shown")->getComponent<Image>()->sprite = Sprite::fromTexture(file);
    frames(1);
    EXPECT_EQ(canvasCentre(), drawn);
    EXPECT_TRUE(file->pixelsInMemory());
}

TEST_F(PictureDecodingTest, AnEditedPictureKeepsItsPixelsAndIsDrawnAsEdited) {
    ASSERT_TRUE(SceneManager::loadSceneNow("Pictures"));
    auto shown = pictureOf("Shown");
    ASSERT_TRUE(shown);
    for (int y = 28; y < 36; ++y)
        for (int x = 28; x < 36; ++x) shown->setPixel(x, y, Color32{10, 200, 30, 255});
    shown->apply();
    frames(1);
    EXPECT_EQ(canvasCentre(), (Color32{10, 200, 30, 255}));
    EXPECT_TRUE(shown->pixelsInMemory());
    EXPECT_EQ(shown->getPixel(30, 30), (Color32{10, 200, 30, 255}));
}

}  // namespace
