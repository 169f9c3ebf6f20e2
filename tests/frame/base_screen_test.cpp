// The common start of every screen, the tap hint, fonts and direction, and the scene change.
#include "game_fixture.h"

#include "model/app_data.h"
#include "model/session.h"
#include "platform/animation/tween.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/i18n/localization.h"

using namespace Brightfield;

// Loads small probe scenes and checks what a screen does on its own when it starts: it restores
// the session's language, picks fonts and reading direction, hides the hand and starts its
// bobbing. Later tests start and cancel the tap hint, change scene and tap the standard menu.
// State set before a load is what the start reads, so language and catalogue come first; after it,
// time moves only with the frames a test runs, at 1/60 s each.
class BaseScreenTest : public GameTest {
protected:
    // The cast yields null when the current screen is of another type, so tests with a doubtful
    // scene assert on the result before using it.
    FrameProbeScreen* probe() { return dynamic_cast<FrameProbeScreen*>(BaseScreen::Instance()); }
};

TEST_F(BaseScreenTest, StartRestoresLanguageHidesHandAndSetsFonts) {
    // Must be set before the load, because the screen reads it while starting.
    Session::ActiveLanguage = "ar";
    load("FrameProbe");
    auto* screen = probe();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(platform::LocalizationManager::instance().currentLanguage().code, "ar");
    ASSERT_NE(screen->Hand(), nullptr);
    EXPECT_FALSE(screen->Hand()->activeSelf());
    // One tween is counted although the hand is inactive: hiding it does not hold back the
    // bobbing.
    EXPECT_EQ(platform::tween::countOf(*screen->Hand()), 1);
    // Every label, also the hidden one, gets the Arabic font and reads right to left.
    for (const char* path : {"Canvas/LabelA", "Canvas/LabelB"}) {
        auto* text = label(path);
        ASSERT_NE(text, nullptr) << path;
        EXPECT_EQ(text->font, "NotoSansArabic") << path;
        EXPECT_TRUE(text->rtl) << path;
    }
}

TEST_F(BaseScreenTest, EmptyActiveLanguageKeepsTheCurrentOne) {
    setLanguage("en");
    load("FrameProbe");
    EXPECT_EQ(platform::LocalizationManager::instance().currentLanguage().code, "en");
    EXPECT_EQ(label("Canvas/LabelA")->font, "NotoSans");
    EXPECT_FALSE(label("Canvas/LabelA")->rtl);
}

TEST_F(BaseScreenTest, HandBobsWhileHidden) {
    load("FrameProbe");
    auto* hand = probe()->Hand();
    // The tween started with the screen and has made one step of 1/60 s.
    float y0 = hand->rect().position().y;
    frames(14);  // a quarter second into the first half-second move up
    float y1 = hand->rect().position().y;
    EXPECT_GT(y1, y0);
    EXPECT_LE(y1, y0 + 10.01f);
    // 1 + 14 + 15 = 30 steps of 1/60 s, which is the full half-second upwards.
    frames(15);  // at the top
    EXPECT_NEAR(hand->rect().position().y, y0 + 10, 0.05f);
    frames(30);  // back down
    EXPECT_NEAR(hand->rect().position().y, y0, 0.05f);
}

TEST_F(BaseScreenTest, TapHintShowsAfterItsDelay) {
    load("FrameProbe");
    auto* screen = probe();
    screen->StartHint(0.5f);
    EXPECT_TRUE(screen->HintRunning());
    frames(29);  // 29/60 s: not yet
    EXPECT_FALSE(screen->Hand()->activeSelf());
    EXPECT_TRUE(screen->HintRunning());
    frames(1);  // 30 frames: 0.5 s reached
    EXPECT_TRUE(screen->Hand()->activeSelf());
    EXPECT_FALSE(screen->HintRunning());
}

TEST_F(BaseScreenTest, TapHintWithZeroDelayShowsAtOnce) {
    load("FrameProbe");
    // No frame runs between this call and the checks, so the hint has to finish inside the call
    // itself.
    probe()->StartHint(0);
    EXPECT_TRUE(probe()->Hand()->activeSelf());
    EXPECT_FALSE(probe()->HintRunning());
}

TEST_F(BaseScreenTest, CancelledHintNeverShows) {
    load("FrameProbe");
    probe()->StartHint(0.2f);
    frames(3);
    probe()->CancelHint();
    EXPECT_FALSE(probe()->HintRunning());
    // The delay of 0.2 s is 12 frames; 3 + 30 = 33 frames go well past it, so a hint still alive
    // would have shown.
    frames(30);
    EXPECT_FALSE(probe()->Hand()->activeSelf());
}

TEST_F(BaseScreenTest, ScreenWithoutHandOnlyClearsTheHint) {
    load("FrameNoHand");
    auto* screen = probe();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Hand(), nullptr);
    screen->StartHint(0.1f);
    EXPECT_TRUE(screen->HintRunning());
    // 6 frames are the 0.1 s delay; with no hand to show, the end of the hint is seen only in its
    // running flag.
    frames(6);
    EXPECT_FALSE(screen->HintRunning());
}

TEST_F(BaseScreenTest, ChangeSceneTellsTheScreenAndLoadsByName) {
    load("FrameProbe");
    auto* screen = probe();
    BaseScreen::ChangeScene(Scenes::Flag);
    // The screen is told at once, while the load stays pending until the next frame.
    EXPECT_EQ(screen->beforeChanges, 1);
    EXPECT_TRUE(platform::SceneManager::hasPendingLoad());
    frames(1);
    EXPECT_EQ(sceneName(), "Flag");
}

TEST_F(BaseScreenTest, StandardMenuAndFakeSplashHandlers) {
    load("Flag");
    tap("Canvas/Menu");
    EXPECT_TRUE(platform::Log::contains("Open Menu"));
    EXPECT_NE(find("Canvas/MenuPopUp"), nullptr);
    EXPECT_TRUE(effects().empty());
    tap("Canvas/FakeSplash");
    // The pop-up covers the canvas: its Close first.
    tap("Canvas/MenuPopUp/Close");
    EXPECT_EQ(find("Canvas/MenuPopUp"), nullptr);
    tap("Canvas/FakeSplash");
    // A single entry after two taps on FakeSplash shows that the covered one did nothing.
    EXPECT_EQ(effects(), (std::vector<std::string>{"SFX_Back"}));
    EXPECT_TRUE(waitForScene("FakeSplash", 5));
}

TEST_F(BaseScreenTest, UpdateFontWithoutCatalogueLanguageKeepsFonts) {
    AppData catalogue;  // no languages
    // Replaced before the load, since the font lookup happens during the start.
    AppData::Replace(catalogue);
    load("FrameProbe");
    EXPECT_EQ(label("Canvas/LabelA")->font, "NotoSans");
    EXPECT_TRUE(platform::Log::contains("UpdateFont: the catalogue has no language \"english\""));
}
