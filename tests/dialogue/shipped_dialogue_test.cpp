// The background change in the shipped Dialogue scene (content/scenes), whose picture rests
// at the centre of the canvas: a known background slides in from the right to its place.
#include "dialogue_fixture.h"

namespace dialogue_test {
namespace {

class ShippedDialogue : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        platform::Resources::setRoots({BF_BUILT_CONTENT, BF_SOURCE_CONTENT});
        useSheet(sheetOf("slide_story", "S,None,,\"Background,park\",Action,N,,,,,\n"
                                        "N,None,,,Narration,,,,,,\n"));
    }
};

TEST_F(ShippedDialogue, AKnownBackgroundSlidesInFromTheRightToItsPlace) {
    start();
    ASSERT_EQ(code(), "S");
    auto* background = image("Canvas/Background");
    ASSERT_NE(background, nullptr);
    const float width = background->rect().size().x;
    ASSERT_GT(width, 0);
    // The picture starts one width to the right of its resting place and comes in steadily.
    const float first = background->rect().localPosition().x;
    EXPECT_NEAR(first, width, width / 30);
    frames(30);
    const float quarter = background->rect().localPosition().x;
    frames(60);
    const float threeQuarters = background->rect().localPosition().x;
    EXPECT_LT(quarter, first);
    EXPECT_NEAR(quarter, width * 0.75f, width / 30);
    EXPECT_NEAR(threeQuarters, width * 0.25f, width / 30);
    for (int n = 0; n < 240 && code() == "S"; ++n) frames(1);
    EXPECT_EQ(code(), "N");
    EXPECT_FLOAT_EQ(background->rect().localPosition().x, 0);
}

}  // namespace
}  // namespace dialogue_test
