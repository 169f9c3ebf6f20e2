// The two avatar review screens.
#include "game_fixture.h"

#include "model/session.h"
#include "platform/core/scene.h"
#include "screens/common/face.h"

using namespace Brightfield;

// Adds nothing to GameTest; it gives these tests a suite name of their own.
class AvatarTest : public GameTest {};

// Flag, hair and body take index 1 and sport takes index 0, so the expected names end in "_b" and
// "_a" and a screen that swapped the sport index with another would show a wrong sprite.
TEST_F(AvatarTest, FirstPassShowsTheAvatarAndLeadsToFirst) {
    Session::ActiveFlagIndex = 1;
    Session::ActiveSportIndex = 0;
    Session::ActiveHairIndex = 1;
    Session::ActiveBodyIndex = 1;
    Session::ActiveSkinColor = {0.2f, 0.3f, 0.4f, 1};
    load("Avatar");
    auto* face = find("Canvas/Face")->getComponent<Face>();
    EXPECT_FALSE(face->faceOverlay->gameObject().activeSelf());
    EXPECT_TRUE(face->body->gameObject().activeSelf());
    EXPECT_EQ(face->hair->sprite->name, "hair_b");
    EXPECT_EQ(face->cloth->sprite->name, "cloth_b");
    EXPECT_EQ(face->body->color, Session::ActiveSkinColor);
    EXPECT_EQ(find("Canvas/Flag")->getComponent<platform::Image>()->sprite->name, "flag_b");
    EXPECT_EQ(find("Canvas/Sport")->getComponent<platform::Image>()->sprite->name, "sport_a");
    EXPECT_EQ(label("Canvas/MascotSentence")->text, "Looking good!");
    EXPECT_FALSE(find("Canvas/Loading", true)->activeSelf());
    tap("Canvas/Share");
    EXPECT_EQ(effects(), std::vector<std::string>{"SFX_Next"});
    EXPECT_TRUE(waitForScene("First", 3));
}

// HasPlayedBefore changes the mascot's sentence and sends Share to the Share scene instead of
// First. Each tap leaves the screen, so Avatar is loaded again before the next button.
TEST_F(AvatarTest, ReturningPlayerSharesAndPlays) {
    Session::HasPlayedBefore = true;
    load("Avatar");
    EXPECT_EQ(label("Canvas/MascotSentence")->text, "Well played!");
    tap("Canvas/Share");
    EXPECT_TRUE(waitForScene("Share", 3));
    load("Avatar");
    tap("Canvas/Play");
    EXPECT_TRUE(waitForScene("Story", 3));
    load("Avatar");
    tap("Canvas/Back");
    EXPECT_TRUE(waitForScene("Body", 3));
}

TEST_F(AvatarTest, CatalogueIndexOutsideIsLogged) {
    // The fixture catalogue holds two flags, so only 0 and 1 are valid.
    Session::ActiveFlagIndex = 9;
    load("Avatar");
    EXPECT_TRUE(platform::Log::contains("Avatar: flag index 9 is not in the catalogue"));
}

TEST_F(AvatarTest, Avatar2SendsAnalyticsOncePerVisit) {
    // Set before the load because the screen sends its record without a tap. The address is on the
    // local machine, so no outside service is reached.
    Session::AnalyticsURL = "http://127.0.0.1:1/analytics";
    load("Avatar2");
    EXPECT_EQ(label("Canvas/MascotSentence")->text, "Well played!");
    auto lines = platform::Log::lines();
    // Counts the lines, since a mere search would not notice a second upload.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Start Upload Analytics"), 1);
    EXPECT_TRUE(platform::Log::contains("Score 0"));
    tap("Canvas/Quit");
    EXPECT_TRUE(effects().empty());
    EXPECT_TRUE(waitForScene("FakeSplash", 3));
}

TEST_F(AvatarTest, Avatar2ButtonsAndTapHint) {
    load("Avatar2");
    // 122 frames of 1/60 s are about 2.03 s, just past the two seconds after which the hint
    // appears.
    frames(122);
    EXPECT_TRUE(find("Canvas/TapHand", true)->activeSelf());
    tap("Canvas/Share");
    // Share is silent on this screen, so the sound list checked after Back holds that one sound
    // only.
    EXPECT_TRUE(effects().empty());
    EXPECT_TRUE(waitForScene("Share", 3));
    load("Avatar2");
    tap("Canvas/Back");
    EXPECT_EQ(effects(), std::vector<std::string>{"SFX_Back"});
    EXPECT_TRUE(waitForScene("FakeSplash", 3));
}
