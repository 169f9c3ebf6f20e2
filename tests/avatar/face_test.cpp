// The face compositor's layers on the avatar screen's face.
#include "game_fixture.h"

#include "model/session.h"
#include "platform/core/scene.h"
#include "screens/common/face.h"

using namespace Brightfield;

// Loads the Avatar scene without starting it and takes the Face from its canvas. The tests then
// call the setters directly and read the layers back at once, with no frame run in between.
class FaceTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        load("FrameNoHand");
        platform::SceneManager::loadSceneNow("Avatar");  // not started: only the layers
        face = find("Canvas/Face")->getComponent<Face>();
        ASSERT_NE(face, nullptr);
    }
    // A missing layer and a layer with no sprite both give an empty name, so an expectation on an
    // unset layer fails or passes without a null access.
    static std::string spriteOf(const platform::Ref<platform::Image>& layer) {
        return layer && layer->sprite ? layer->sprite->name : "";
    }
    Face* face = nullptr;
};

TEST_F(FaceTest, SnapIsOrientedFromTheSession) {
    auto photo = std::make_shared<platform::Texture>(8, 6);
    // The angle and ratio must be in the session before SetFaceSnap, which reads them during the
    // call.
    Session::ccwNeeded = -90;
    Session::videoRatio = 0.75f;
    face->SetFaceSnap(photo);
    EXPECT_EQ(face->Tex(), photo);
    EXPECT_EQ(face->faceSnap->texture, photo);
    EXPECT_EQ(face->faceSnap->rect().pivot, (platform::Vec2{0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(face->faceSnap->rect().localEulerAngles.z, -90);
    EXPECT_FLOAT_EQ(face->faceSnap->getComponent<platform::AspectRatioFitter>()->aspectRatio, 0.75f);
    // A second photo replaces the first, read again from the session.
    auto second = std::make_shared<platform::Texture>(4, 4);
    Session::ccwNeeded = 0;
    // A ratio of 0 reaches the fitter as it is, so nothing of the first photo's 0.75 is left.
    Session::videoRatio = 0;
    face->SetFaceSnap(second);
    EXPECT_EQ(face->faceSnap->texture, second);
    EXPECT_FLOAT_EQ(face->faceSnap->rect().localEulerAngles.z, 0);
    EXPECT_FLOAT_EQ(face->faceSnap->getComponent<platform::AspectRatioFitter>()->aspectRatio, 0);
}

TEST_F(FaceTest, NullSnapChangesNothing) {
    auto photo = std::make_shared<platform::Texture>(8, 6);
    face->SetFaceSnap(photo);
    // The angle changes to 90 before the null call. If that call still turned the layer, z would
    // read 90 and not the 0 of the first photo.
    Session::ccwNeeded = 90;
    face->SetFaceSnap(nullptr);
    EXPECT_EQ(face->Tex(), photo);
    EXPECT_EQ(face->faceSnap->texture, photo);
    EXPECT_FLOAT_EQ(face->faceSnap->rect().localEulerAngles.z, 0);
}

TEST_F(FaceTest, CatalogueEntriesGoIntoTheirLayers) {
    face->SetFaceIndex(0);
    face->SetHairIndex(1);
    // One body entry fills two layers: entry 1 pairs body_a with cloth_b, so entries may share a
    // body and differ in cloth.
    face->SetBodyIndex(1);
    EXPECT_EQ(spriteOf(face->faceMask), "mask_a");
    EXPECT_EQ(spriteOf(face->faceOutline), "outline_a");
    EXPECT_EQ(spriteOf(face->faceOverlay), "overlay_a");
    EXPECT_EQ(spriteOf(face->hair), "hair_b");
    EXPECT_EQ(spriteOf(face->body), "body_a");
    EXPECT_EQ(spriteOf(face->cloth), "cloth_b");
}

TEST_F(FaceTest, IndexOutsideTheCatalogueIsLoggedAndChangesNothing) {
    face->SetHairIndex(0);
    face->SetHairIndex(5);
    face->SetFaceIndex(-1);
    // Entry 1 exists in this catalogue, so 2 is the first index past its end.
    face->SetBodyIndex(2);
    EXPECT_EQ(spriteOf(face->hair), "hair_a");
    // No valid face index was set in this test, so the mask is still without a sprite.
    EXPECT_EQ(spriteOf(face->faceMask), "");
    EXPECT_TRUE(platform::Log::contains("Face: hair index 5 is not in the catalogue"));
    EXPECT_TRUE(platform::Log::contains("Face: face index -1 is not in the catalogue"));
    EXPECT_TRUE(platform::Log::contains("Face: body index 2 is not in the catalogue"));
}

TEST_F(FaceTest, SkinTintsOverlayAndBodyOnlyAlsoWhenHidden) {
    platform::Color skin{0.5f, 0.4f, 0.3f, 1};
    face->ShowBody(false);
    EXPECT_FALSE(face->body->gameObject().activeSelf());
    EXPECT_FALSE(face->cloth->gameObject().activeSelf());
    // The tint is set while the body is hidden and must still be there once it is shown again.
    face->SetSkinColor(skin);
    EXPECT_EQ(face->body->color, skin);
    EXPECT_EQ(face->faceOverlay->color, skin);
    for (auto* layer : {face->cloth.get(), face->hair.get(), face->faceOutline.get(), face->faceMask.get()})
        EXPECT_EQ(layer->color, platform::Color::white());
    face->ShowBody(true);
    EXPECT_TRUE(face->cloth->gameObject().activeSelf());
    EXPECT_EQ(face->body->color, skin);
    face->ShowHair(false);
    face->ShowOverlay(false);
    EXPECT_FALSE(face->hair->gameObject().activeSelf());
    EXPECT_FALSE(face->faceOverlay->gameObject().activeSelf());
}
