// Faulty sheets: a link to a missing row, a name that is not a speaker or a line type, a
// score that is not a number, a command without its argument, an empty sheet. Each stops the
// dialogue at that row with one log line naming the sheet and the row; taps then do nothing,
// and the quit prompt still leads out.
#include "dialogue_fixture.h"

namespace dialogue_test {
namespace {

// How far a case has to play before its fault shows. AtStart needs no input, since start() already
// runs the first row. RevealEnd waits out that row's reveal; Tap and Answer do the same and then
// tap or choose the first answer. AfterBackground lets more frames pass after the tap, because the
// row after a background change is run without another tap.
enum class Trigger { AtStart, Tap, Answer, RevealEnd, AfterBackground };

struct FaultCase {
    // Becomes the last part of the generated test's name, so it has to be unique in the list and
    // hold only letters, digits and underscores.
    const char* name;
    // Data rows only; sheetOf() puts the header above them. The header counts as row 1, so the
    // first line here is row 2 in the log and the second is row 3.
    const char* rows;
    Trigger trigger;
    // Looked for as part of a log line, so a case may give just the beginning of a message:
    // bad_first_row ends at the type, where bad_type goes on to "is not a line type".
    const char* log;      // the fault, after "Dialogue stopped: "
    // Can differ from the row named in the log. With an unknown speaker in B the dialogue is still
    // at A while the log names row 3 (B); with a wrong type or a missing command argument, B has
    // already become the current row.
    const char* stopsAt;  // the current row once stopped ("" for none)
};

class DialogueFaultTest : public DialogueTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DialogueFaultTest, StopsAtTheRowWithALogLineAndLeavesTheQuitPromptWorking) {
    const auto& c = GetParam();
    // Replaces the sheet that SetUp installed, so it has to come before start() runs the first
    // row.
    useSheet(sheetOf("faulty", c.rows));
    start();
    switch (c.trigger) {
        case Trigger::AtStart:
            break;
        case Trigger::Tap:
            finishReveal();
            tap();
            break;
        case Trigger::Answer:
            finishReveal();
            // In both score cases the first button stands for row X, whose score stops the
            // dialogue once the answer is chosen.
            click("Canvas/Answers/Answer0");
            break;
        case Trigger::RevealEnd:
            finishReveal();
            break;
        case Trigger::AfterBackground:
            finishReveal();
            tap();
            // 200 frames of 1/60 s are about 3.3 s, time for the background change to end and its
            // next row to be looked up.
            frames(200);
            break;
    }
    EXPECT_TRUE(platform::Log::contains(std::string("Dialogue stopped: ") + c.log))
        << "log has no line with: " << c.log;
    EXPECT_TRUE(screen()->IsStopped());
    EXPECT_EQ(code(), c.stopsAt);

    // Taps do nothing any more.
    frames(5);
    // Both counts are taken after the five frames above, so a sound or log line from those frames
    // is not blamed on the tap.
    size_t before = sounds().size();
    size_t lines = platform::Log::count();
    tap();
    frames(1);
    EXPECT_EQ(soundsSince(before), std::vector<std::string>{});
    EXPECT_EQ(code(), c.stopsAt);
    // An unchanged count shows that the tap did not report the fault a second time.
    EXPECT_EQ(platform::Log::count(), lines);

    // The quit prompt still works.
    click("Canvas/Back");
    EXPECT_TRUE(active("Canvas/PromptPanel"));
    click("Canvas/PromptPanel/QuitAction");
    frames(1);
    EXPECT_EQ(platform::SceneManager::activeSceneName(), "Story");
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, DialogueFaultTest,
    ::testing::Values(
        FaultCase{"missing_next", "A,None,,,Title,Missing,,,,,\n", Trigger::Tap,
                  "story sheet faulty, row 2 (A): next names no row \"Missing\"", "A"},
        FaultCase{"bad_speaker", "A,None,,,Title,B,,,,,\nB,Nobody,,,Speech,,,,,,\n", Trigger::Tap,
                  "story sheet faulty, row 3 (B): speaker \"Nobody\"", "A"},
        FaultCase{"speaker_case", "A,None,,,Title,B,,,,,\nB,athlete,,,Speech,,,,,,\n", Trigger::Tap,
                  "story sheet faulty, row 3 (B): speaker \"athlete\"", "A"},
        FaultCase{"bad_type", "A,None,,,Title,B,,,,,\nB,Coach,,,Speach,,,,,,\n", Trigger::Tap,
                  "story sheet faulty, row 3 (B): type \"Speach\" is not a line type", "B"},
        FaultCase{"bad_first_row", "A,Athlete,,,Talk,,,,,,\n", Trigger::AtStart,
                  "story sheet faulty, row 2 (A): type \"Talk\"", "A"},
        FaultCase{"bad_score",
                  "A,Athlete,,,Question,,,,,X,\nX,Athlete,,,Answer,N,,,,,two\n"
                  "N,None,,,Title,,,,,,\n",
                  Trigger::Answer, "story sheet faulty, row 3 (X): score \"two\"", "X"},
        FaultCase{"empty_score",
                  "A,Athlete,,,Question,,,,,X,\nX,Athlete,,,Answer,N,,,,,\n"
                  "N,None,,,Title,,,,,,\n",
                  Trigger::Answer, "story sheet faulty, row 3 (X): score \"\"", "X"},
        FaultCase{"missing_answer", "A,Athlete,,,Question,,,,,\"X,Missing\",\nX,Athlete,,,Answer,,,,,,1\n",
                  Trigger::RevealEnd, "story sheet faulty, row 2 (A): answers names no row \"Missing\"", "A"},
        FaultCase{"command_without_argument", "A,None,,,Title,B,,,,,\nB,None,,Background,Action,A,,,,,\n",
                  Trigger::Tap, "story sheet faulty, row 3 (B): command \"Background\" has no argument", "B"},
        FaultCase{"role_row_missing", "A,Coach,,,Speech,,Role,Missing,A,,\n", Trigger::Tap,
                  "story sheet faulty, row 2 (A): athlete names no row \"Missing\"", "A"},
        FaultCase{"wait_other_missing", "A,Coach,,,Speech,,Role,Wait,Missing,,\n", Trigger::Tap,
                  "story sheet faulty, row 2 (A): other names no row \"Missing\"", "A"},
        FaultCase{"random_answer_missing",
                  "A,Coach,,,Speech,,Role,Wait,Q,,\nQ,Coach,,,Question,,,,,Missing,\n", Trigger::Tap,
                  "story sheet faulty, row 3 (Q): answers names no row", "A"},
        FaultCase{"background_next_missing",
                  "A,None,,,Title,B,,,,,\nB,None,,\"Background,park\",Action,Missing,,,,,\n",
                  Trigger::AfterBackground, "story sheet faulty, row 3 (B): next names no row \"Missing\"",
                  "B"},
        FaultCase{"empty_sheet", "", Trigger::AtStart, "story sheet faulty has no rows", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The catalogue holds just story 0, so index 3 lies past its end. The index is set here, after
// SetUp, because SetUp resets the session.
TEST_F(DialogueTest, AStoryMissingFromTheCatalogueStopsAtTheStart) {
    Session::ActiveStoryIndex = 3;
    start();
    EXPECT_TRUE(platform::Log::contains("Dialogue stopped: story 3 is not in the catalogue"));
    EXPECT_TRUE(screen()->IsStopped());
    tap();
    click("Canvas/Back");
    EXPECT_TRUE(active("Canvas/PromptPanel"));
}

// X is found and gets its button before the lookup of Missing stops the dialogue, so one answer is
// left on screen rather than none.
TEST_F(DialogueTest, AMissingAnswerKeepsTheAnswersBeforeIt) {
    useSheet(sheetOf("faulty",
                     "A,Athlete,,,Question,,,,,\"X,Missing\",\n"
                     "X,Athlete,,,Answer,,,,,,1\n"));
    start();
    finishReveal();
    ASSERT_EQ(screen()->ActiveAnswers().size(), 1u);
    EXPECT_TRUE(active("Canvas/Answers/Answer0"));
    // Being stopped, the answer leads nowhere.
    click("Canvas/Answers/Answer0");
    // Row X scores 1, so a choice that counted would have left a 1 in this list.
    EXPECT_TRUE(Session::AnswersTaken.empty());
}

}  // namespace
}  // namespace dialogue_test
