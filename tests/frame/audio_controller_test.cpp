// Music cross-fades between the two music sources and effects by name, frame by frame on the
// fixed 1/60 s clock.
#include "game_fixture.h"

#include "services/audio_controller.h"

using namespace Brightfield;
using Active = AudioController::Active;

class AudioControllerTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        load("FrameNoHand");
        audio = AudioController::Current();
        ASSERT_NE(audio, nullptr);
        ASSERT_TRUE(audio->speaker1 && audio->speaker2 && audio->speakerSFX);
    }
    platform::AudioSource& s1() { return *audio->speaker1; }
    platform::AudioSource& s2() { return *audio->speaker2; }
    static std::string clipOf(platform::AudioSource& s) { return s.clip ? s.clip->name : ""; }
    AudioController* audio = nullptr;
};

TEST_F(AudioControllerTest, FirstMusicFadesInOnSpeaker2OverOneSecond) {
    AudioController::PlayBGM("BGM_Main");
    EXPECT_EQ(audio->activeSpeaker, Active::Speaker2);
    // The first step, before any frame: old 1, new 0, the new source playing the clip.
    EXPECT_EQ(clipOf(s2()), "BGM_Main");
    EXPECT_TRUE(s2().loop);
    EXPECT_TRUE(s2().isPlaying());
    EXPECT_FLOAT_EQ(s2().volume(), 0.0f);
    EXPECT_FLOAT_EQ(s1().volume(), 1.0f);
    frames(30);  // half-way
    EXPECT_NEAR(s2().volume(), 0.5f, 1e-4);
    EXPECT_NEAR(s1().volume(), 0.5f, 1e-4);
    frames(29);  // 59 frames: 1/60 s left
    EXPECT_NEAR(s2().volume(), 1.0f - 1.0f / 60, 1e-4);
    frames(5);
    // The volumes keep the last step's values (time was still just above 0 there): the new
    // source just below 1, the old one just above 0; the new source plays on.
    EXPECT_GT(s2().volume(), 1.0f - 1.0f / 60);
    EXPECT_LT(s2().volume(), 1.0f);
    EXPECT_GT(s1().volume(), 0.0f);
    EXPECT_LT(s1().volume(), 1.0f / 60);
    EXPECT_TRUE(s2().isPlaying());
}

TEST_F(AudioControllerTest, SameMusicTwiceCrossFadesOnceThenStays) {
    AudioController::PlayBGM("BGM_Main");
    frames(70);
    // One source still has no clip: the same music cross-fades to speaker1.
    AudioController::PlayBGM("BGM_Main");
    EXPECT_EQ(audio->activeSpeaker, Active::Speaker1);
    EXPECT_EQ(clipOf(s1()), "BGM_Main");
    frames(70);
    EXPECT_FALSE(s2().isPlaying());  // the old source is stopped after the fade
    EXPECT_TRUE(s1().isPlaying());
    // Both hold the clip now: the third call leaves the music alone.
    AudioController::PlayBGM("BGM_Main");
    EXPECT_EQ(audio->activeSpeaker, Active::Speaker1);
    frames(70);
    EXPECT_TRUE(s1().isPlaying());
    EXPECT_FALSE(s2().isPlaying());
}

TEST_F(AudioControllerTest, UnknownNamesChangeNothing) {
    AudioController::PlayBGM("BGM_Nothing");
    EXPECT_EQ(audio->activeSpeaker, Active::Speaker1);
    EXPECT_FALSE(s1().clip || s2().clip);
    platform::Log::clear();
    AudioController::PlaySFX("SFX_Nothing");
    EXPECT_TRUE(audio->speakerSFX->oneShots().empty());
    EXPECT_EQ(platform::Log::count(), 0u);
}

TEST_F(AudioControllerTest, StopThenPlayStartsAgainOnSpeaker2) {
    AudioController::PlayBGM("BGM_Main");
    frames(70);
    AudioController::StopBGM();
    EXPECT_EQ(audio->activeSpeaker, Active::None);
    EXPECT_FALSE(s2().isPlaying());
    AudioController::PlayBGM("BGM_Main");
    EXPECT_EQ(audio->activeSpeaker, Active::Speaker2);
    EXPECT_TRUE(s2().isPlaying());
    EXPECT_FLOAT_EQ(s2().volume(), 0.0f);
    frames(70);
    EXPECT_GT(s2().volume(), 0.98f);
    EXPECT_LT(s2().volume(), 1.0f);
}

TEST_F(AudioControllerTest, ChangeDuringAFadeStartsASecondFade) {
    AudioController::PlayBGM("BGM_Main");  // speaker1 -> speaker2
    frames(30);
    AudioController::PlayBGM("BGM_Epilogue");  // speaker2 -> speaker1, the first fade runs on
    EXPECT_EQ(audio->activeSpeaker, Active::Speaker1);
    EXPECT_EQ(clipOf(s1()), "BGM_Epilogue");
    frames(1);
    // Both fades wrote this frame; the second one, started later, writes last.
    EXPECT_NEAR(s1().volume(), 1.0f / 60, 1e-4);
    EXPECT_TRUE(s1().isPlaying());
    frames(31);  // the first fade ends and stops its old source, which is now speaker1
    EXPECT_FALSE(s1().isPlaying());
    frames(40);  // the second ends and stops speaker2
    EXPECT_FALSE(s2().isPlaying());
}

TEST_F(AudioControllerTest, StopDuringAFadeLetsTheFadeRun) {
    AudioController::PlayBGM("BGM_Main");
    frames(10);
    AudioController::StopBGM();  // stops speaker2
    EXPECT_FALSE(s2().isPlaying());
    frames(10);
    EXPECT_GT(s2().volume(), 0.3f);  // the fade still sets its volumes
}

TEST_F(AudioControllerTest, EffectsOverlap) {
    AudioController::PlaySFX("SFX_Next");
    AudioController::PlaySFX("SFX_Next");
    AudioController::PlaySFX("SFX_PopUp");
    EXPECT_EQ(audio->speakerSFX->oneShots(), (std::vector<std::string>{"SFX_Next", "SFX_Next", "SFX_PopUp"}));
}
