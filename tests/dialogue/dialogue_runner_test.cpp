// The dialogue played alone through the fixture sheet: start, reveal and skip, the boxes of
// every line type, questions and answers, role branching, the consequence, background
// changes, commands, the quit prompt.
#include <algorithm>

#include "dialogue_fixture.h"
#include "screens/story/answer_behaviour.h"
#include "screens/story/dialogue_reveal.h"
#include "text/language_manager_extension.h"

namespace dialogue_test {
namespace {

using Brightfield::RevealText;

int count(const std::vector<std::string>& v, const std::string& item) {
    return static_cast<int>(std::count(v.begin(), v.end(), item));
}

class DialogueRunnerTest : public DialogueTest {
protected:
    // Walks to the question and chooses an answer; the random answer of the "Wait" branch
    // that follows picks the last one.
    void throughQuestion(int answer) {
        walkTo("Ask");
        finishReveal();
        screen()->randomIndex = [](size_t n) { return n - 1; };
        click("Canvas/Answers/Answer" + std::to_string(answer));
        frames(1);
    }
};

TEST_F(DialogueRunnerTest, StartRecordsThePlayAndShowsOnlyTheTitle) {
    Session::StoryChosen = 4;
    start();
    EXPECT_EQ(Session::StoryChosen, 5);
    EXPECT_EQ(Session::SoloSessionsTaken, 1);
    EXPECT_EQ(Session::MultiplayerSessionsTaken, 0);
    EXPECT_EQ(textOf("Canvas/Header"), "The Test Story");
    EXPECT_EQ(code(), "Open");
    EXPECT_TRUE(active("Canvas/TitleBox"));
    for (const char* box : {"Canvas/ExtraBox", "Canvas/SpeakerBox", "Canvas/SentenceBox",
                            "Canvas/MascotBubble", "Canvas/PromptPanel", "Canvas/Loading"})
        EXPECT_FALSE(active(box)) << box;
    // The analytics record goes out at the start.
    EXPECT_TRUE(platform::Log::contains("Score 0"));
}

TEST_F(DialogueRunnerTest, RevealShowsOneUnitPerFrameBehindATransparentSpan) {
    start();
    RevealText text("Chapter One");
    EXPECT_EQ(textOf("Canvas/TitleBox/Title"), text.Markup(0));
    EXPECT_TRUE(screen()->IsTweening());
    for (size_t n = 1; n < text.Length(); ++n) {
        frames(1);
        EXPECT_EQ(textOf("Canvas/TitleBox/Title"), text.Markup(n)) << n;
    }
    frames(1);
    EXPECT_EQ(textOf("Canvas/TitleBox/Title"), "Chapter One");
    EXPECT_FALSE(screen()->IsTweening());
    EXPECT_EQ(label("Canvas/TitleBox/Title")->visibleText(), "Chapter One");
}

TEST_F(DialogueRunnerTest, TapHintShowsTapHintDelayAfterTheRevealEnds) {
    start();
    finishReveal();
    EXPECT_FALSE(active("Canvas/TapHand"));
    frames(118);
    EXPECT_FALSE(active("Canvas/TapHand"));
    frames(3);
    EXPECT_TRUE(active("Canvas/TapHand"));
    // The next tap hides it again.
    tap();
    EXPECT_FALSE(active("Canvas/TapHand"));
}

TEST_F(DialogueRunnerTest, TapDuringARevealFinishesItSilently) {
    start();
    frames(3);
    size_t before = sounds().size();
    tap();
    EXPECT_TRUE(screen()->IsSkipped());
    EXPECT_EQ(soundsSince(before), std::vector<std::string>{});
    frames(1);
    EXPECT_EQ(textOf("Canvas/TitleBox/Title"), "Chapter One");
    EXPECT_FALSE(screen()->IsTweening());
    EXPECT_FALSE(screen()->IsSkipped());
    EXPECT_EQ(code(), "Open");
    // The hint then starts after the delay.
    frames(121);
    EXPECT_TRUE(active("Canvas/TapHand"));
}

TEST_F(DialogueRunnerTest, TapOnAShownRowPlaysNextAndRunsItsSuccessor) {
    start();
    finishReveal();
    size_t before = sounds().size();
    tap();
    EXPECT_EQ(soundsSince(before), std::vector<std::string>{"SFX_Next"});
    EXPECT_EQ(code(), "Hello");
    EXPECT_FALSE(active("Canvas/TitleBox"));
}

TEST_F(DialogueRunnerTest, TheAthleteSlidesInFromTheRightAndTheBubbleGrowsFirst) {
    start();
    finishReveal();
    tap();  // Hello, spoken by the athlete (the player's own figure in solo play)
    auto* figure = object("Canvas/Figures/Athlete");
    EXPECT_TRUE(figure->activeSelf());
    EXPECT_FALSE(object("Canvas/Figures/Coach")->activeSelf());
    EXPECT_FLOAT_EQ(figure->rect().localPosition().x, -200);  // rests at -300
    EXPECT_TRUE(screen()->IsBoxTweening());
    EXPECT_EQ(textOf("Canvas/SpeakerBox/Speaker"), "You");
    EXPECT_TRUE(image("Canvas/SpeakerBox")->enabled());
    EXPECT_EQ(image("Canvas/SpeakerBox")->color, platform::Color::fromHex("#3366FFFF"));
    EXPECT_EQ(image("Canvas/SentenceBox")->sprite->name, "dialogue_box_speech");
    EXPECT_TRUE(active("Canvas/SpeakerBox"));
    EXPECT_TRUE(active("Canvas/SentenceBox"));
    // Solo play: the athlete shows the player's face, the others their own look.
    EXPECT_TRUE(object("Canvas/Figures/Athlete/Face")->activeSelf());
    EXPECT_FALSE(object("Canvas/Figures/Athlete/Normal")->activeSelf());
    EXPECT_TRUE(object("Canvas/Figures/Coach/Normal")->activeSelf());
    EXPECT_FALSE(object("Canvas/Figures/Coach/Face")->activeSelf());

    // The bubble grows from nothing.
    frames(1);
    EXPECT_GT(object("Canvas/SentenceBox")->rect().localScale.x, 0);
    EXPECT_LT(object("Canvas/SentenceBox")->rect().localScale.x, 0.2);
    // The text waits, fully hidden, while the bubble grows (one second).
    RevealText text("Hi coach!");
    int waited = 1;
    while (screen()->IsBoxTweening() && waited < 120) {
        EXPECT_EQ(textOf("Canvas/SentenceBox/Sentence"), text.Markup(0));
        frames(1);
        ++waited;
    }
    EXPECT_GE(waited, 59);
    EXPECT_LE(waited, 61);
    EXPECT_NEAR(figure->rect().localPosition().x, -300, 0.01);
    EXPECT_EQ(object("Canvas/SentenceBox")->rect().localScale, (platform::Vec3{1, 1, 1}));
    finishReveal();
    EXPECT_EQ(textOf("Canvas/SentenceBox/Sentence"), "Hi coach!");
}

struct DelayCase {
    int textDisplayDelay;
    int stillHiddenAt;  // frames after the tap: the bubble has grown, the text not begun
    int revealingBy;
};

class TextDisplayDelayTest : public DialogueRunnerTest, public ::testing::WithParamInterface<DelayCase> {};

// The reveal looks at the bubble every textDisplayDelay frames (at least one frame, also for
// a delay below one), so it may begin up to that many frames after the bubble has grown.
TEST_P(TextDisplayDelayTest, TheRevealLooksAtTheBubbleEveryDelayFrames) {
    start();
    screen()->textDisplayDelay = GetParam().textDisplayDelay;
    finishReveal();
    tap();  // Hello: the bubble grows for 60 frames
    RevealText text("Hi coach!");
    frames(GetParam().stillHiddenAt);
    EXPECT_FALSE(screen()->IsBoxTweening());
    EXPECT_EQ(textOf("Canvas/SentenceBox/Sentence"), text.Markup(0));
    frames(GetParam().revealingBy - GetParam().stillHiddenAt);
    EXPECT_NE(textOf("Canvas/SentenceBox/Sentence"), text.Markup(0));
}

INSTANTIATE_TEST_SUITE_P(Delays, TextDisplayDelayTest,
                         ::testing::Values(DelayCase{0, 61, 64}, DelayCase{1, 61, 64},
                                           DelayCase{10, 68, 74}));

TEST_F(DialogueRunnerTest, OtherSpeakersComeFromTheLeftWithAMirroredBubble) {
    start();
    walkTo("Reply");
    auto* figure = object("Canvas/Figures/Coach");
    EXPECT_TRUE(figure->activeSelf());
    EXPECT_FALSE(object("Canvas/Figures/Athlete")->activeSelf());
    EXPECT_FLOAT_EQ(figure->rect().localPosition().x, 200);  // rests at 300
    EXPECT_EQ(textOf("Canvas/SpeakerBox/Speaker"), "Coach");
    EXPECT_EQ(image("Canvas/SpeakerBox")->color, platform::Color::fromHex("#FF6633FF"));
    // The label, the bubble and the answer area face the speaker; the label's own mirror
    // cancels the bubble's.
    EXPECT_EQ(object("Canvas/SentenceBox/Sentence")->rect().localScale, (platform::Vec3{-1, 1, 1}));
    EXPECT_EQ(object("Canvas/Answers")->rect().localScale, (platform::Vec3{-1, 1, 1}));
    finishReveal();
    EXPECT_EQ(object("Canvas/SentenceBox")->rect().localScale, (platform::Vec3{-1, 1, 1}));
    EXPECT_NEAR(figure->rect().localPosition().x, 300, 0.01);
}

TEST_F(DialogueRunnerTest, TheSameSpeakerAgainNeitherSlidesNorRegrows) {
    start();
    walkTo("Reply");
    finishReveal();
    tap();  // Think: the coach again, as a thought
    EXPECT_EQ(code(), "Think");
    EXPECT_FALSE(screen()->IsBoxTweening());
    EXPECT_NEAR(object("Canvas/Figures/Coach")->rect().localPosition().x, 300, 0.01);
    EXPECT_EQ(object("Canvas/SentenceBox")->rect().localScale, (platform::Vec3{-1, 1, 1}));
    EXPECT_EQ(image("Canvas/SentenceBox")->sprite->name, "dialogue_box_thought");
    // No entrance to wait for: the first letter shows in the next frame.
    frames(1);
    EXPECT_EQ(textOf("Canvas/SentenceBox/Sentence"), RevealText("Hmm.").Markup(1));
}

TEST_F(DialogueRunnerTest, DescriptionsBringInTheMascotOnceAndHideTheSpeaker) {
    start();
    walkTo("Intro");
    auto* mascot = object("Canvas/Mascot");
    EXPECT_TRUE(mascot->activeSelf());
    EXPECT_FLOAT_EQ(mascot->rect().localPosition().x, -450);  // rests at -350
    EXPECT_TRUE(screen()->IsBoxTweening());
    EXPECT_EQ(screen()->CurrentAvatar(), nullptr);
    EXPECT_FALSE(object("Canvas/Figures/Coach")->activeSelf());
    EXPECT_TRUE(active("Canvas/MascotBubble"));
    EXPECT_FALSE(active("Canvas/SentenceBox"));
    // The speaker box stays active but invisible, its image off and its label empty.
    EXPECT_TRUE(active("Canvas/SpeakerBox"));
    EXPECT_FALSE(image("Canvas/SpeakerBox")->enabled());
    EXPECT_EQ(image("Canvas/SpeakerBox")->color.a, 0);
    EXPECT_EQ(label("Canvas/SpeakerBox/Speaker")->color.a, 0);
    EXPECT_EQ(textOf("Canvas/SpeakerBox/Speaker"), "");
    finishReveal();
    EXPECT_EQ(textOf("Canvas/MascotBubble/MascotSpeech"), "Welcome to the park.");
    EXPECT_NEAR(mascot->rect().localPosition().x, -350, 0.01);

    tap();  // Intro2: the mascot stays where it is
    EXPECT_EQ(code(), "Intro2");
    EXPECT_TRUE(mascot->activeSelf());
    EXPECT_FALSE(screen()->IsBoxTweening());
    EXPECT_NEAR(mascot->rect().localPosition().x, -350, 0.01);

    finishReveal();
    tap();  // Explain: any other type sends the mascot away
    EXPECT_FALSE(mascot->activeSelf());
}

struct ExtraBoxCase {
    const char* row;
    const char* sprite;  // nullptr: no sprite
    platform::Color boxColor;
    const char* text;
    bool centred;  // the text and its shade on the box's centre line, not beside a frame's icon
};

class ExtraBoxTest : public DialogueRunnerTest, public ::testing::WithParamInterface<ExtraBoxCase> {};

TEST_P(ExtraBoxTest, ShowsTheRowInTheExtraBoxWithItsSprite) {
    const auto& c = GetParam();
    start();
    if (std::string(c.row).starts_with("Consequence")) throughQuestion(0);
    walkTo(c.row);
    finishReveal();
    EXPECT_TRUE(active("Canvas/ExtraBox"));
    for (const char* box :
         {"Canvas/TitleBox", "Canvas/SpeakerBox", "Canvas/SentenceBox", "Canvas/MascotBubble"})
        EXPECT_FALSE(active(box)) << box;
    auto* box = image("Canvas/ExtraBox");
    if (c.sprite) {
        ASSERT_TRUE(box->sprite);
        EXPECT_EQ(box->sprite->name, c.sprite);
    } else {
        EXPECT_FALSE(box->sprite);
    }
    EXPECT_EQ(box->color, c.boxColor);
    EXPECT_EQ(label("Canvas/ExtraBox/Extra")->color, platform::Color::white());
    EXPECT_EQ(textOf("Canvas/ExtraBox/Extra"), c.text);
    // The fixture's framed text sits 60 units right of the centre, clear of the icon.
    auto* shade = object("Canvas/ExtraBox/Shade");
    ASSERT_NE(shade, nullptr);
    const float x = c.centred ? 0 : 60;
    EXPECT_EQ(label("Canvas/ExtraBox/Extra")->rect().anchoredPosition.x, x);
    EXPECT_EQ(shade->rect().anchoredPosition.x, x);
    // A focus row's white text lies over the background itself: its shade is nearly opaque.
    const float shadeAlpha = shade->getComponent<platform::Image>()->color.a;
    if (c.centred) EXPECT_GE(shadeAlpha, 0.8f);
    else EXPECT_NEAR(shadeAlpha, 0x59 / 255.0f, 0.01f);
}

// An Explanation row takes the sprite held in sprConsequenceBox and a Consequence row the
// one in sprExplanationBox.
INSTANTIATE_TEST_SUITE_P(
    Types, ExtraBoxTest,
    ::testing::Values(
        ExtraBoxCase{"Explain", "dialogue_box_consequence", {1, 1, 1, 1}, "Warm up first.", false},
        ExtraBoxCase{"Focus", nullptr, {0, 0, 0, 0}, "Breathe.", true},
        ExtraBoxCase{"Consequence_1", "dialogue_box_explanation", {1, 1, 1, 1}, "Oops.", false}),
    [](const auto& info) { return std::string(info.param.row); });

TEST_F(DialogueRunnerTest, AQuestionOffersItsAnswersInOrderAfterItsReveal) {
    start();
    walkTo("Ask");
    EXPECT_EQ(image("Canvas/SentenceBox")->sprite->name, "dialogue_box_question");
    EXPECT_TRUE(screen()->ActiveAnswers().empty());
    finishReveal();
    ASSERT_FALSE(sounds().empty());
    EXPECT_EQ(sounds().back(), "SFX_Choice");
    ASSERT_EQ(screen()->ActiveAnswers().size(), 2u);
    EXPECT_EQ(textOf("Canvas/Answers/Answer0/Label"), "Yes!");
    EXPECT_EQ(textOf("Canvas/Answers/Answer1/Label"), "No.");
    EXPECT_EQ(screen()->ActiveAnswers()[0]->next.stringcode, "AnsGood");
    EXPECT_EQ(screen()->ActiveAnswers()[1]->next.stringcode, "AnsBad");
    EXPECT_TRUE(active("Canvas/Answers/Answer0"));
    // No tap hint while the answers wait.
    frames(200);
    EXPECT_FALSE(active("Canvas/TapHand"));

    // A tap on the question only plays the sound.
    size_t before = sounds().size();
    tap();
    frames(1);
    EXPECT_EQ(soundsSince(before), std::vector<std::string>{"SFX_Next"});
    EXPECT_EQ(code(), "Ask");
    EXPECT_EQ(screen()->ActiveAnswers().size(), 2u);
}

struct AnswerCase {
    int index;
    int score;
};

class AnswerTest : public DialogueRunnerTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, ChoosingRecordsTheScoreAndGoesOnWithoutATap) {
    start();
    walkTo("Ask");
    finishReveal();
    size_t before = sounds().size();
    click("Canvas/Answers/Answer" + std::to_string(GetParam().index));
    // The answer row is recorded, not shown, and its successor follows at once: the
    // button's "SFX_Next" and the tap step's.
    EXPECT_EQ(Session::AnswersTaken, std::vector<int32_t>{GetParam().score});
    EXPECT_EQ(soundsSince(before), (std::vector<std::string>{"SFX_Next", "SFX_Next"}));
    EXPECT_EQ(code(), "Branch");
    EXPECT_TRUE(screen()->ActiveAnswers().empty());
    frames(1);
    EXPECT_EQ(object("Canvas/Answers")->childCount(), 0u);
    finishReveal();
    EXPECT_EQ(textOf("Canvas/SentenceBox/Sentence"), "Your turn.");
}

INSTANTIATE_TEST_SUITE_P(Scores, AnswerTest, ::testing::Values(AnswerCase{0, 2}, AnswerCase{1, -1}));

TEST_F(DialogueRunnerTest, AWaitBranchInSoloPlaysARandomAnswerOfThePartnersQuestionUnscored) {
    start();
    walkTo("Ask");
    finishReveal();
    std::vector<size_t> asked;
    screen()->randomIndex = [&asked](size_t n) {
        asked.push_back(n);
        return n - 1;
    };
    click("Canvas/Answers/Answer0");
    finishReveal();
    tap();  // Branch: athlete "Wait", other names the partner's question
    EXPECT_EQ(asked, std::vector<size_t>{2});
    EXPECT_EQ(code(), "PAns2");
    EXPECT_TRUE(screen()->ActiveAnswers().empty());
    EXPECT_EQ(Session::AnswersTaken, std::vector<int32_t>{2});
    EXPECT_EQ(image("Canvas/SentenceBox")->sprite->name, "dialogue_box_speech");
    EXPECT_EQ(textOf("Canvas/SpeakerBox/Speaker"), "Stranger");
    finishReveal();
    EXPECT_EQ(textOf("Canvas/SentenceBox/Sentence"), "Maybe.");
}

struct RoleCase {
    const char* name;
    const char* rows;    // the sheet below the header; row 0 is the role row
    const char* expect;  // the row played after the tap
};

class SoloRoleTest : public DialogueRunnerTest, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(SoloRoleTest, FollowsTheAthleteColumnOrPlaysTheOtherOnesRow) {
    useSheet(sheetOf("roles", GetParam().rows));
    start();
    screen()->randomIndex = [](size_t) { return 0; };
    finishReveal();
    tap();
    EXPECT_EQ(code(), GetParam().expect);
    EXPECT_TRUE(Session::AnswersTaken.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Branches, SoloRoleTest,
    ::testing::Values(
        RoleCase{"athlete_column",
                 "R,Coach,,,Speech,N,\"x,Role\",A,O,,\nA,Athlete,,,Speech,,,,,,\n"
                 "O,Coach,,,Speech,,,,,,\nN,None,,,Speech,,,,,,\n",
                 "A"},
        RoleCase{"wait_plays_other_row",
                 "R,Coach,,,Speech,N,Role,Wait,O,,\nO,Coach,,,Speech,,,,,,\nN,None,,,Speech,,,,,,\n", "O"},
        RoleCase{"wait_plays_random_answer",
                 "R,Coach,,,Speech,N,Role,Wait,Q,,\nQ,Coach,,,Question,,,,,\"A1,A2\",\n"
                 "A1,Coach,,,Speech,,,,,,3\nA2,Coach,,,Speech,,,,,,4\nN,None,,,Speech,,,,,,\n",
                 "A1"},
        RoleCase{"spaced_flag_is_no_role",
                 "R,Coach,,,Speech,N,\"x, Role\",A,O,,\nA,Athlete,,,Speech,,,,,,\n"
                 "O,Coach,,,Speech,,,,,,\nN,None,,,Speech,,,,,,\n",
                 "N"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogueRunnerTest, TheConsequencePartBeginsOnce) {
    Brightfield::AudioController::PlayBGM("BGM_Main");
    start();
    EXPECT_NE(audio->activeSpeaker, Brightfield::AudioController::Active::None);
    throughQuestion(0);
    walkTo("Consequence_1");
    EXPECT_TRUE(screen()->IsConsequence());
    EXPECT_EQ(count(sounds(), "SFX_Interrupt"), 1);
    EXPECT_EQ(audio->activeSpeaker, Brightfield::AudioController::Active::None);
    walkTo("Consequence_2");
    EXPECT_EQ(count(sounds(), "SFX_Interrupt"), 1);
}

// Frames from the tap that runs a Background row until the row after it runs.
int framesUntilLeaving(const std::string& row, int limit = 400) {
    int n = 0;
    while (DialogueScreen::screen && DialogueScreen::screen->Current() &&
           DialogueScreen::screen->Current()->stringcode == row && n < limit) {
        platform::Engine::get().runFrames(1);
        ++n;
    }
    return n;
}

TEST_F(DialogueRunnerTest, AKnownBackgroundSlidesInWithItsMusicThenNextRuns) {
    start();
    throughQuestion(0);
    walkTo("Consequence_2");
    finishReveal();
    size_t before = sounds().size();
    tap();
    EXPECT_EQ(code(), "Park");
    auto* background = image("Canvas/Background");
    ASSERT_TRUE(background->sprite);
    EXPECT_EQ(background->sprite->name, "park");
    EXPECT_EQ(background->color, platform::Color::white());
    EXPECT_EQ(music(), "BGM_park");
    EXPECT_TRUE(screen()->IsTweening());
    EXPECT_FALSE(active("Canvas/SpeakerBox"));
    // From one picture width (1280) right of its place (100) back to its place over two
    // seconds.
    EXPECT_FLOAT_EQ(background->rect().localPosition().x, 100 + 1280);
    frames(60);
    EXPECT_NEAR(background->rect().localPosition().x, 100 + 640, 12);
    // Two seconds of sliding and a second of pause: 180 frames of 1/60 s (each countdown may
    // keep a rounding remainder above zero for one more frame).
    int n = 60 + framesUntilLeaving("Park");
    EXPECT_GE(n, 180);
    EXPECT_LE(n, 182);
    EXPECT_FLOAT_EQ(background->rect().localPosition().x, 100);
    EXPECT_EQ(code(), "Night");
    EXPECT_EQ(soundsSince(before), std::vector<std::string>{"SFX_Next"});
}

TEST_F(DialogueRunnerTest, AnUnknownBackgroundFadesToBlackThenPlaysItsSound) {
    start();
    throughQuestion(0);
    walkTo("Consequence_2");
    finishReveal();
    tap();
    framesUntilLeaving("Park");
    ASSERT_EQ(code(), "Night");
    auto* background = image("Canvas/Background");
    EXPECT_EQ(music(), "BGM_Epilogue");
    EXPECT_EQ(background->sprite->name, "park");  // the picture stays; it only darkens
    size_t before = sounds().size();
    // Lit for the first second (channels above 1 show as full brightness) ...
    frames(30);
    EXPECT_GT(background->color.r, 1);
    // ... dark at the end of the second.
    frames(60);
    EXPECT_GT(background->color.r, 0.4);
    EXPECT_LT(background->color.r, 0.6);
    EXPECT_EQ(background->color.a, 1);
    EXPECT_TRUE(soundsSince(before).empty());
    int n = 90 + framesUntilLeaving("Night");
    EXPECT_GE(n, 180);
    EXPECT_LE(n, 182);
    EXPECT_LT(background->color.r, 0.02);
    EXPECT_EQ(soundsSince(before), std::vector<std::string>{"SFX_Night"});
    EXPECT_EQ(code(), "Narrate");
}

TEST_F(DialogueRunnerTest, ATapDuringABackgroundChangeShowsTheNextTextWhole) {
    start();
    throughQuestion(0);
    walkTo("Consequence_2");
    finishReveal();
    tap();
    frames(10);
    size_t before = sounds().size();
    tap();
    EXPECT_TRUE(soundsSince(before).empty());
    EXPECT_TRUE(screen()->IsSkipped());
    framesUntilLeaving("Park");
    framesUntilLeaving("Night");
    ASSERT_EQ(code(), "Narrate");
    // The reveal waits for the bubble, then shows the whole text at once.
    while (screen()->IsBoxTweening()) frames(1);
    frames(1);
    EXPECT_EQ(textOf("Canvas/SentenceBox/Sentence"), "The end is near.");
    EXPECT_FALSE(screen()->IsTweening());
    EXPECT_FALSE(screen()->IsSkipped());
    EXPECT_EQ(image("Canvas/SentenceBox")->sprite->name, "dialogue_box_narration");
    EXPECT_EQ(textOf("Canvas/SpeakerBox/Speaker"), "Woman");
}

TEST_F(DialogueRunnerTest, CommandsWaitForATapAndTheClosingOneOpensRating) {
    start();
    throughQuestion(0);
    walkTo("Narrate");
    finishReveal();
    tap();
    EXPECT_EQ(code(), "Noop");  // "Logic" with another argument: nothing
    for (const char* box : {"Canvas/TitleBox", "Canvas/ExtraBox", "Canvas/SpeakerBox", "Canvas/SentenceBox",
                            "Canvas/MascotBubble"})
        EXPECT_FALSE(active(box)) << box;
    frames(30);
    EXPECT_EQ(code(), "Noop");
    tap();
    EXPECT_EQ(code(), "Dance");  // any other command is written to the log
    EXPECT_TRUE(platform::Log::contains("Dance,Now"));
    EXPECT_FALSE(Session::HasPlayedBefore);
    size_t before = sounds().size();
    tap();
    EXPECT_EQ(code(), "End");
    EXPECT_TRUE(Session::HasPlayedBefore);
    EXPECT_EQ(soundsSince(before), (std::vector<std::string>{"SFX_Next", "SFX_Next"}));
    frames(1);
    EXPECT_EQ(platform::SceneManager::activeSceneName(), "Rating");
}

TEST_F(DialogueRunnerTest, TheQuitPromptOpensReturnsAndQuitsToTheStoryList) {
    start();
    finishReveal();
    size_t before = sounds().size();
    click("Canvas/Back");
    EXPECT_EQ(soundsSince(before), std::vector<std::string>{"SFX_PopUp"});
    EXPECT_TRUE(active("Canvas/PromptPanel"));
    click("Canvas/PromptPanel/ReturnAction");
    EXPECT_FALSE(active("Canvas/PromptPanel"));
    tap();
    EXPECT_EQ(code(), "Hello");

    click("Canvas/Back");
    before = sounds().size();
    click("Canvas/PromptPanel/QuitAction");
    EXPECT_TRUE(Session::HasPlayedBefore);
    EXPECT_EQ(soundsSince(before), std::vector<std::string>{"SFX_Next"});
    frames(1);
    EXPECT_EQ(platform::SceneManager::activeSceneName(), "Story");
}

TEST_F(DialogueRunnerTest, ArabicTextIsRevealedShapedAndRightToLeft) {
    Session::ActiveLanguage = "ar";
    start();
    auto* title = label("Canvas/TitleBox/Title");
    EXPECT_TRUE(title->rtl);
    std::string shown =
        LanguageManagerExtension::GetTextValueSpecial(platform::LocalizationManager::instance(), "Open");
    RevealText text(shown);
    EXPECT_EQ(title->text, text.Markup(0));
    EXPECT_EQ(finishReveal(), static_cast<int>(text.Length()));
    EXPECT_EQ(title->text, shown);
}

}  // namespace
}  // namespace dialogue_test
