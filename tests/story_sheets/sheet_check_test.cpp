/*
 * Feeds small story sheets through the parser and then the checker, and compares the reported
 * faults with the expected ones. Each case supplies only its data rows; the shared header is put
 * in front, and the shared Quit row gives a story its ending. The checker follows the links
 * between rows, so a case is about both the cells of a row and whether the story can get from it
 * to an end.
 */
#include <gtest/gtest.h>

#include "model/scenario.h"
#include "model/scenario_check.h"

using namespace Brightfield;

namespace {

// The header counts as row 1, so the first data row of a case is reported as row 2.
const std::string kHeader = "stringcode,speaker,role,content,type,next,extra,athlete,other,answers,score\n";

// An empty fault list means the sheet must pass without a single report.
struct CheckCase {
    const char* name;
    std::string rows;
    std::vector<std::string> faults;  // parts of the expected faults, in order
};

class SheetCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(SheetCheck, FindsFaults) {
    auto sheet = Scenario::Parse(kHeader + GetParam().rows, "Check", "Check.csv");
    ASSERT_TRUE(sheet);
    auto faults = CheckScenario(*sheet);
    // The counts must agree before the loop indexes both lists; an extra fault fails here and
    // prints them all.
    ASSERT_EQ(faults.size(), GetParam().faults.size()) << testing::PrintToString(faults);
    for (size_t i = 0; i < faults.size(); ++i)
        EXPECT_NE(faults[i].find(GetParam().faults[i]), std::string::npos) << faults[i];
}

// Quitting is what counts as an end: rows that can't reach this one are reported with "no way from
// here". Its cells after the type are left out and read as empty.
const std::string kQuit = "end,None,,\"Logic,Quit\",Action\n";

// One mistake can give two faults: in MissingNext the link to "gone" is broken, which also leaves
// row t without a way to the end. Rows nothing leads to are not checked for bad names or links, as
// with x in UnreachableRowsNotChecked, but a repeated string code is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, SheetCheck,
    testing::Values(
        CheckCase{"Sound",
                  "t,None,,,Title,bg\n"
                  "bg,None,,\"Background,Gym\",Action,q\n"
                  "q,Coach,,,Question,,,,,\"a,b\"\n"
                  "a,You,,,Answer,r,,,,,1\n"
                  "b,You,,,Answer,r,,,,,-1\n"
                  "r,Athlete,,,Speech,,Role,Wait,w\n"
                  "w,Coach,,,Speech,end\n" +
                      kQuit,
                  {}},
        CheckCase{"NoRows", "", {"story sheet Check: no rows"}},
        CheckCase{"MissingNext",
                  "t,None,,,Title,gone\n" + kQuit,
                  {"row 2 (t): next names no row \"gone\"", "row 2 (t): no way from here"}},
        CheckCase{"BadNames", "t,Nobody,,,Titel,end\n" + kQuit, {"speaker \"Nobody\"", "type \"Titel\""}},
        CheckCase{"AnswerScores",
                  "q,Coach,,,Question,,,,,\"a,b\"\n"
                  "a,You,,,Answer,end,,,,,\n"
                  "b,You,,,Answer,end,,,,,x1\n" +
                      kQuit,
                  {"(a): score \"\" is not an integer", "(b): score \"x1\""}},
        CheckCase{"EndlessLoop",
                  "a,None,,,Speech,b\nb,None,,,Speech,a\n" + kQuit,
                  {"(a): no way from here", "(b): no way from here"}},
        CheckCase{"UnreachableRowsNotChecked", "t,None,,,Title,end\n" + kQuit + "x,Bad,,,Bad,gone\n", {}},
        CheckCase{"RepeatedCode",
                  "t,None,,,Title,end\n" + kQuit + "t,None,,,Title,end\n",
                  {"row 4 (t): string code repeats story sheet Check, row 2 (t)"}},
        CheckCase{"CommandWithoutArgument",
                  "t,None,,Logic,Action,end\n" + kQuit,
                  {"(t): command \"Logic\" has no argument"}},
        CheckCase{"BothWait",
                  "r,Athlete,,,Speech,,Role,Wait,Wait\n" + kQuit,
                  {"athlete and other are both \"Wait\"", "(r): no way from here"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
