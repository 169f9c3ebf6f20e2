// The idle watch: the prompt after [kiosk] idle_seconds of game time without a touch, its
// countdown, a tap that keeps the visit, the visit's end when nobody answers, and the
// screens that never ask.
#include "game_fixture.h"

#include "model/session.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "platform/i18n/arabic_shaper.h"
#include "platform/io/settings.h"
#include "screens/common/idle_watch.h"
#include "text/language_manager_extension.h"

using namespace Brightfield;

namespace {

// A lobby that has announced its player: ending the visit removes that "Info" first.
class IdleLobbyProbeScreen : public BaseScreen {
public:
    OwnInboxMessage OwnInfo() const override { return {"1700000000000", "StoryA"}; }
};

}  // namespace

PLATFORM_SCREEN(IdleLobbyProbeScreen, "IdleLobbyProbeScreen");

class IdleWatchTest : public GameTest {
protected:
    static constexpr int IdleFrames = 2 * 60;  // idle_seconds = 2 at 60 frames a second

    void SetUp() override {
        GameTest::SetUp();
        platform::Settings settings;
        settings.kiosk.idleSeconds = 2;
        platform::Settings::setCurrent(settings);
        Session::UserID = "2026-01-01 10:00:00.000|idle-test";
    }
    void TearDown() override {
        platform::Settings::setCurrent({});
        GameTest::TearDown();
    }

    // The visit's first touch, somewhere with nothing to tap.
    static void touch() { tapAt({5, 5}); }
    static platform::GameObject* prompt() { return find("Canvas/IdlePrompt"); }
    static std::string count() {
        platform::Text* text = label("Canvas/IdlePrompt/Panel/Count");
        return text ? text->text : "";
    }
};

TEST_F(IdleWatchTest, PromptComesAfterTheIdleTimeAndCountsDownTheSeconds) {
    load("FrameProbe");
    touch();
    frames(IdleFrames - 5);
    EXPECT_EQ(prompt(), nullptr);
    frames(10);
    ASSERT_NE(prompt(), nullptr);
    EXPECT_TRUE(platform::Log::contains("Idle: are you still there? (FrameProbe)"));
    EXPECT_EQ(count(), "10");
    frames(60);
    EXPECT_EQ(count(), "9");
    frames(4 * 60);
    EXPECT_EQ(count(), "5");
    EXPECT_EQ(sceneName(), "FrameProbe");
}

TEST_F(IdleWatchTest, EveryTouchStartsTheWaitAgain) {
    load("FrameProbe");
    for (int i = 0; i < 3; ++i) {
        touch();
        frames(IdleFrames - 10);
    }
    EXPECT_EQ(prompt(), nullptr);
}

TEST_F(IdleWatchTest, ATapDuringTheCountdownKeepsTheVisit) {
    load("FrameProbe");
    touch();
    frames(IdleFrames + 5 * 60);
    ASSERT_NE(prompt(), nullptr);
    tapAt({540, 1500});  // anywhere, not only on the panel
    frames(1);
    EXPECT_EQ(prompt(), nullptr);
    EXPECT_TRUE(platform::Log::contains("Idle: the player is still there"));
    EXPECT_EQ(Session::UserID, "2026-01-01 10:00:00.000|idle-test");
    // The wait starts again from the tap, the countdown from ten.
    frames(IdleFrames + 10 * 60 - 20);
    EXPECT_EQ(sceneName(), "FrameProbe");
    ASSERT_NE(prompt(), nullptr);
    EXPECT_EQ(count(), "1");
}

TEST_F(IdleWatchTest, NobodyAnsweringEndsTheVisitAtTheAttractScreen) {
    load("FrameProbe");
    touch();
    frames(IdleFrames + 10 * 60 + 5);
    EXPECT_TRUE(platform::Log::contains("Idle: the visit ends"));
    EXPECT_TRUE(platform::Log::contains("Start Upload Analytics"));  // the visit's record
    EXPECT_TRUE(waitForScene("FakeSplash", 3));
}

TEST_F(IdleWatchTest, TheOwnInfoIsRemovedFirstAndAFailedRemovalStillEndsTheVisit) {
    // No game server here: the removal fails, and the face must not wait for one.
    load("FrameIdleLobby");
    touch();
    frames(IdleFrames + 10 * 60 + 5);
    EXPECT_TRUE(platform::Log::contains("[Nakama] Delete info message id! "));
    EXPECT_TRUE(waitForScene("FakeSplash", 10));
    EXPECT_TRUE(platform::Log::contains("Idle: the own Info is still in the inbox; leaving all the same"));
}

TEST_F(IdleWatchTest, AVisitNobodyHasTouchedIsNotAsked) {
    // The attract screen leads to the next visit's first screen: nobody there yet.
    Session::UserID = "2026-01-01 10:05:00.000|idle-test";
    load("FrameProbe");
    frames(3 * IdleFrames);
    EXPECT_EQ(prompt(), nullptr);
}

TEST_F(IdleWatchTest, TheAttractScreenDoesNotWatch) {
    // The start screen is run for long in the end-to-end idle visit (it registers the device).
    load("FakeSplash");
    auto* attract = platform::findObjectOfType<IdleWatch>(true);
    ASSERT_NE(attract, nullptr);
    EXPECT_FALSE(attract->watching);
    load("FrameProbe");
    auto* watch = platform::findObjectOfType<IdleWatch>(true);
    ASSERT_NE(watch, nullptr);
    EXPECT_TRUE(watch->watching);
}

TEST_F(IdleWatchTest, ZeroSecondsSwitchesTheWatchOff) {
    platform::Settings settings;
    settings.kiosk.idleSeconds = 0;
    platform::Settings::setCurrent(settings);
    load("FrameProbe");
    touch();
    frames(3 * IdleFrames);
    EXPECT_EQ(prompt(), nullptr);
}

TEST_F(IdleWatchTest, ArabicCountsInArabicIndicDigits) {
    Session::ActiveLanguage = "ar";
    load("FrameProbe");
    touch();
    frames(IdleFrames + 5);
    ASSERT_NE(prompt(), nullptr);
    EXPECT_EQ(count(), LanguageManagerExtension::ReverseText(platform::shapeArabic("10", false, true)));
    EXPECT_NE(count().find("\xD9\xA0"), std::string::npos);  // U+0660, the Arabic-Indic zero
}
