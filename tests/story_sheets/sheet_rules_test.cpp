/*
 * Checks the rules that decide what a story does next, all against one small sheet held in memory.
 * NextOnTap takes the current row, the play mode and the player's role, and answers with a row to
 * run, a reason to wait, a question or an error. The remaining tests cover the pieces such a step
 * is built from: answer lists, comma lists, scores, action commands and consequence codes. The
 * random choice is passed in as a function, so each result is repeatable.
 */
#include <gtest/gtest.h>

#include "model/scenario.h"
#include "model/scenario_rules.h"

using namespace Brightfield;

namespace {

// The rows are named after their use: r1 to r6 branch on the player's role, and the bad ones lead
// to an error. Expected errors quote row numbers counted from the header as row 1, which puts bad1
// at 14 and badspk at 16, so new rows belong at the end. The second n1 is there on purpose:
// lookups must keep finding the first.
const char* kSheet =
    "stringcode,speaker,role,content,type,next,extra,athlete,other,answers,score\n"
    "q1,Coach,,,Question,,,,,\"a1,a2\",\n"
    "a1,You,,,Answer,n1,,,,,2\n"
    "a2,You,,,Answer,n2,,,,,-1\n"
    "n1,Athlete,,,Speech,n2\n"
    "n2,Coach,,,Speech,n3\n"
    "n3,None,,,Narration,end\n"
    "r1,Athlete,,,Speech,,\"Flag,Role\",n1,Wait\n"
    "r2,Athlete,,,Speech,,Role,Wait,q1\n"
    "r3,Athlete,,,Speech,,Role,Wait,n2\n"
    "r4,Athlete,,,Speech,n3,\"Flag, Role\",n1,n2\n"
    "r5,Athlete,,,Speech,,Role,missingA,n1\n"
    "r6,Coach,,,Speech,,Role,n1,n3\n"
    "bad1,None,,,Speech,missing\n"
    "bad2,None,,,Speech,badspk\n"
    "badspk,Nobody,,,Speech,end\n"
    "bad3,Athlete,,,Speech,,Role,Wait,missingO\n"
    "n1,None,,,Speech,later-duplicate\n"
    "end,None,,\"Logic,Quit\",Action\n";

// Parsed once, on first use, and kept for the whole run. The tests compare row addresses, which
// works because they all look into this one object.
const Scenario& sheet() {
    static const Scenario s = *Scenario::Parse(kSheet, "Rules", "Rules.csv");
    return s;
}

// The defaults describe a plain step, so a case names the later fields only when it expects
// something else.
struct TapCase {
    const char* name;
    const char* row;
    bool multiplayer;
    Speakers role;
    TapStepKind kind;
    const char* runs = "";  // expected row for Run
    bool randomAnswer = false;
    bool hideLoading = false;
    const char* error = "";  // part of the error for Error
};

class TapStepRules : public testing::TestWithParam<TapCase> {};

TEST_P(TapStepRules, FollowsTheSheet) {
    const auto& c = GetParam();
    const ScenarioData* current = sheet().FindRow(c.row);
    ASSERT_NE(current, nullptr);
    // Stands in for the random choice: the second entry if there is one, so a question with the
    // answers a1 and a2 gives a2.
    auto pickSecond = [](size_t count) { return count > 1 ? size_t{1} : size_t{0}; };
    TapStep step = NextOnTap(sheet(), *current, c.multiplayer, c.role, pickSecond);
    EXPECT_EQ(step.kind, c.kind) << step.error;
    // Only a Run step is expected to carry a row; for the other kinds the row is not looked at.
    if (c.kind == TapStepKind::Run) {
        ASSERT_NE(step.row, nullptr);
        EXPECT_EQ(step.row->stringcode, c.runs);
        EXPECT_EQ(step.row, sheet().FindRow(c.runs));  // always the first match
    }
    EXPECT_EQ(step.randomAnswer, c.randomAnswer);
    EXPECT_EQ(step.hideLoading, c.hideLoading);
    // An empty expected text is found in any string, so this check bears only on cases that name
    // an error.
    EXPECT_NE(step.error.find(c.error), std::string::npos) << step.error;
}

// Readable names for the multiplayer flag in the table below.
constexpr bool Solo = false, Partner = true;
using K = TapStepKind;
using S = Speakers;

// With a partner, the speaker of the next row decides who acts. From n1 the next row n2 belongs to
// Coach, so Athlete waits and Coach runs it; a row spoken by None runs for either. On a Role row
// the athlete cell serves the Athlete and the other cell every other role tried here, and "Wait"
// means waiting for the partner. Solo play takes the athlete cell whatever the role, or the other
// cell if that says "Wait": r3 runs n2, and r2, whose other cell is the question q1, goes straight
// to a picked answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, TapStepRules,
    testing::Values(TapCase{"QuestionHasNoTapSuccessor", "q1", Solo, S::Athlete, K::Question},
                    TapCase{"AnswerFollowsNext", "a1", Solo, S::Athlete, K::Run, "n1"},
                    TapCase{"SoloRunsNextWhateverTheSpeaker", "n1", Solo, S::Athlete, K::Run, "n2"},
                    TapCase{"PartnerOwnRow", "a1", Partner, S::Athlete, K::Run, "n1"},
                    TapCase{"PartnerNoneSpeakerRow", "n2", Partner, S::Athlete, K::Run, "n3"},
                    TapCase{"PartnerRowOfOtherRole", "n1", Partner, S::Athlete, K::WaitForPartnerAction},
                    TapCase{"PartnerRowOfOwnRoleCoach", "n1", Partner, S::Coach, K::Run, "n2"},
                    TapCase{"RoleAmongSeveralFlags", "r1", Partner, S::Athlete, K::Run, "n1", false, true},
                    TapCase{"RoleOtherWaitsForAnswer", "r1", Partner, S::Coach, K::WaitForPartnerAnswer},
                    TapCase{"RoleSoloTakesAthlete", "r1", Solo, S::Coach, K::Run, "n1"},
                    TapCase{"RoleSoloWaitRunsOther", "r3", Solo, S::Athlete, K::Run, "n2"},
                    TapCase{"RoleSoloWaitOnQuestionPicksAnswer", "r2", Solo, S::Athlete, K::Run, "a2", true},
                    TapCase{"RolePartnerAthleteWaits", "r2", Partner, S::Athlete, K::WaitForPartnerAnswer},
                    TapCase{"RolePartnerOtherRuns", "r2", Partner, S::Uncle, K::Run, "q1", false, true},
                    TapCase{"RoleNotFoundWithLeadingSpace", "r4", Solo, S::Athlete, K::Run, "n3"},
                    TapCase{"RoleOnCoachRowUsesPlayerRole", "r6", Partner, S::Coach, K::Run, "n3", false,
                            true},
                    TapCase{"MissingNext", "bad1", Solo, S::Athlete, K::Error, "", false, false,
                            "story sheet Rules, row 14 (bad1): next names no row \"missing\""},
                    TapCase{"InvalidSpeakerOfNext", "bad2", Solo, S::Athlete, K::Error, "", false, false,
                            "row 16 (badspk): speaker \"Nobody\""},
                    TapCase{"MissingAthlete", "r5", Partner, S::Athlete, K::Error, "", false, false,
                            "(r5): athlete names no row \"missingA\""},
                    TapCase{"MissingOtherInSolo", "bad3", Solo, S::Athlete, K::Error, "", false, false,
                            "(bad3): other names no row \"missingO\""}),
    [](const auto& info) { return std::string(info.param.name); });

// In solo play r2 leads to q1, which has two answers: the picker must be offered 2, and its index
// 0 gives a1, 1 gives a2.
TEST(TapStepRules, RandomPickCoversEveryAnswer) {
    const ScenarioData& r2 = *sheet().FindRow("r2");
    for (size_t pick : {0u, 1u}) {
        auto step = NextOnTap(sheet(), r2, false, Speakers::Athlete, [pick](size_t n) {
            EXPECT_EQ(n, 2u);
            return pick;
        });
        // Stops before the row pointer is used when the step is not a Run.
        ASSERT_EQ(step.kind, TapStepKind::Run);
        EXPECT_EQ(step.row->stringcode, pick == 0 ? "a1" : "a2");
    }
}

TEST(QuestionAnswersRule, InOrderAndStopsAtMissingRow) {
    auto list = QuestionAnswers(sheet(), *sheet().FindRow("q1"));
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0]->stringcode, "a1");
    EXPECT_EQ(list.rows[1]->stringcode, "a2");
    EXPECT_TRUE(list.error.empty());

    // This row is not part of the sheet; only the codes in its answers cell are looked up there.
    // The list ends at the unknown "zz": a1 is kept, and a2 is left out although it exists.
    ScenarioData q;
    q.stringcode = "q";
    q.type = "Question";
    q.answers = "a1,zz,a2";
    list = QuestionAnswers(sheet(), q);
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_NE(list.error.find("answers names no row \"zz\""), std::string::npos);
}

// A cell with n commas always gives n + 1 items, so an empty cell is one empty item and not an
// empty list. Spaces stay part of the item.
TEST(ListCells, SplitAtEveryCommaWithoutTrimming) {
    struct Case {
        const char* cell;
        std::vector<std::string> items;
    };
    for (const auto& c : std::vector<Case>{{"", {""}},
                                           {"Role", {"Role"}},
                                           {"a,b", {"a", "b"}},
                                           {"a, b", {"a", " b"}},
                                           {",a,", {"", "a", ""}},
                                           {"Background,Gym", {"Background", "Gym"}}})
        EXPECT_EQ(SplitList(c.cell), c.items) << c.cell;
    // The comparison is exact. This is why row r4, whose extra cell is "Flag, Role", is not
    // treated as a Role row and simply follows its next cell to n3.
    EXPECT_TRUE(ListContains("Flag,Role", "Role"));
    EXPECT_FALSE(ListContains("Flag, Role", "Role"));
    EXPECT_FALSE(ListContains("role", "Role"));
}

// The whole text must be a number that fits 32 bits. One past the largest value, 2147483648, gives
// no score instead of wrapping round, and a plus sign, spaces or a fraction are refused, while
// leading zeros are fine.
TEST(Scores, DecimalIntegersOnly) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    for (const auto& c : std::vector<Case>{{"0", 0},
                                           {"3", 3},
                                           {"-2", -2},
                                           {"007", 7},
                                           {"2147483647", 2147483647},
                                           {"-2147483648", INT32_MIN},
                                           {"2147483648", std::nullopt},
                                           {"", std::nullopt},
                                           {"-", std::nullopt},
                                           {"+1", std::nullopt},
                                           {" 1", std::nullopt},
                                           {"1 ", std::nullopt},
                                           {"1.5", std::nullopt},
                                           {"x", std::nullopt}})
        EXPECT_EQ(ParseScore(c.text), c.value) << c.text;
}

// Three outcomes run nothing, and they differ: Nothing is a Logic command with an argument other
// than exactly "Quit", Unknown is a command word that isn't recognised, and Error is a known
// command with no argument.
TEST(ActionCommands, ParseByCommandAndArgument) {
    using Kind = ActionCommand::Kind;
    struct Case {
        const char* content;
        Kind kind;
        const char* argument;
    };
    // Only the second item is the argument, so "extra" is dropped. The background name is passed
    // on as written; parsing doesn't check that it exists.
    for (const auto& c : std::vector<Case>{{"Background,Gym", Kind::Background, "Gym"},
                                           {"Background,Nowhere,extra", Kind::Background, "Nowhere"},
                                           {"Logic,Quit", Kind::Quit, "Quit"},
                                           {"Logic,Pause", Kind::Nothing, "Pause"},
                                           {"Logic,quit", Kind::Nothing, "quit"},
                                           {"Logic, Quit", Kind::Nothing, " Quit"},
                                           {"Dance", Kind::Unknown, ""},
                                           {"", Kind::Unknown, ""},
                                           {"Background", Kind::Error, ""},
                                           {"Logic", Kind::Error, ""}}) {
        auto command = ParseAction(c.content);
        EXPECT_EQ(command.kind, c.kind) << c.content;
        EXPECT_EQ(command.argument, c.argument) << c.content;
    }
}

// The word may stand anywhere in the text, as in "S1_CoNSeqUEnce", but it has to be complete.
TEST(Consequence, AnyCaseOfTheWord) {
    EXPECT_TRUE(StartsConsequence("consequence_1"));
    EXPECT_TRUE(StartsConsequence("S1_CoNSeqUEnce"));
    EXPECT_FALSE(StartsConsequence("conseq"));
    EXPECT_FALSE(StartsConsequence(""));
}

}  // namespace
