/*
 * Checks how story sheets get from CSV text into rows, and how the names in their cells map to
 * enum values. Parsing matches columns by header name, pads short rows and returns no sheet on a
 * malformed one, leaving the reason in the log. Loading by asset name goes through a file and
 * returns an empty sheet when the file can't be read. The log is shared by the whole process, so
 * tests that look for a message clear it first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "model/scenario.h"
#include "model/scenario_names.h"
#include "platform/base/log.h"

using namespace Brightfield;

namespace {

// Eleven columns; the tests that use it depend on this count and order for their short and
// overlong rows.
const char* kHeader = "stringcode,speaker,role,content,type,next,extra,athlete,other,answers,score\n";

// Names must match to the letter: another case, a space on either side, a number or an empty cell
// gives no value.
TEST(SheetNames, ParseExactNamesOnly) {
    struct Case {
        const char* text;
        std::optional<Speakers> value;
    };
    for (const auto& c : std::vector<Case>{{"None", Speakers::None},
                                           {"Athlete", Speakers::Athlete},
                                           {"Stranger", Speakers::Stranger},
                                           {"Uncle", Speakers::Uncle},
                                           {"Woman", Speakers::Woman},
                                           {"Coach", Speakers::Coach},
                                           {"You", Speakers::You},
                                           {"athlete", std::nullopt},
                                           {" Athlete", std::nullopt},
                                           {"Athlete ", std::nullopt},
                                           {"1", std::nullopt},
                                           {"", std::nullopt}}) {
        EXPECT_EQ(ParseSpeakers(c.text), c.value) << c.text;
        // Accepted names must also survive the way back from value to name.
        if (c.value) {
            EXPECT_EQ(SpeakersName(*c.value), c.text);
        }
    }
    EXPECT_EQ(static_cast<int32_t>(Speakers::You), 6);
}

TEST(SheetNames, LineTypesKeepTheirValues) {
    // The position in this array is the expected enum value, for example Question at 5 and
    // Narration at 10, so reordering the enum fails here.
    const char* names[] = {"Title", "Speech", "Description", "Explanation", "Consequence", "Question",
                           "Focus", "Answer", "Action",      "Thought",     "Narration"};
    for (int32_t v = 0; v < 11; ++v) {
        auto mode = ParseDialogueMode(names[v]);
        ASSERT_TRUE(mode) << names[v];
        EXPECT_EQ(static_cast<int32_t>(*mode), v);
        EXPECT_EQ(DialogueModeName(*mode), names[v]);
    }
    EXPECT_FALSE(ParseDialogueMode("question"));
    EXPECT_FALSE(ParseDialogueMode("5"));
    // A value outside the enum gives an empty name.
    EXPECT_EQ(SpeakersName(static_cast<Speakers>(42)), "");
}

TEST(SheetLoad, ReadsColumnsByHeaderName) {
    // Columns in another order; a quoted cell with commas; a short row padded.
    std::string csv =
        "type,stringcode,speaker,role,content,next,extra,athlete,other,answers,score\r\n"
        "Question,q1,Coach,,,,,,,\"a1,a2\",\r\n"
        "Answer,a1,You,,,end\r\n";
    // The lines end in CR LF, and the answer row has only six of the eleven cells. Its score is
    // therefore padded to an empty string.
    auto sheet = Scenario::Parse(csv, "Story1", "Story1.csv");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->name, "Story1");
    ASSERT_EQ(sheet->dataArray.size(), 2u);
    const auto& q = sheet->dataArray[0];
    EXPECT_EQ(q.STRINGCODE(), "q1");
    EXPECT_EQ(q.SPEAKER(), "Coach");
    EXPECT_EQ(q.TYPE(), "Question");
    // The quotes keep the comma inside one cell; the list is split later, by the code that uses
    // it.
    EXPECT_EQ(q.ANSWERS(), "a1,a2");
    EXPECT_EQ(sheet->dataArray[1].NEXT(), "end");
    EXPECT_EQ(sheet->dataArray[1].SCORE(), "");
}

// Each accessor is overloaded: with an argument it writes the field, without one it reads it.
TEST(SheetLoad, AccessorsWrite) {
    ScenarioData row;
    row.STRINGCODE("x");
    row.SCORE("-3");
    EXPECT_EQ(row.stringcode, "x");
    EXPECT_EQ(row.score, "-3");
}

TEST(SheetLoad, FirstMatchingRowWins) {
    auto sheet = Scenario::Parse(std::string(kHeader) + "a,None,1\nb,None\na,None,2\n", "S", "S.csv");
    ASSERT_TRUE(sheet);
    ASSERT_NE(sheet->FindRow("a"), nullptr);
    // The addresses are compared, so FindRow has to return the row inside dataArray and not a
    // copy. Such a pointer lasts only as long as the sheet and its unchanged vector.
    EXPECT_EQ(sheet->FindRow("a"), &sheet->dataArray[0]);
    EXPECT_EQ(sheet->FindRow("a")->role, "1");
    EXPECT_EQ(sheet->FindRow("A"), nullptr);
    EXPECT_EQ(sheet->FindRow("c"), nullptr);
}

// Each case is a sheet the parser must refuse, with the reason it must log.
struct BadSheet {
    const char* name;
    std::string csv;
    const char* logged;  // part of the log line, after the source
};

class SheetLoadBad : public testing::TestWithParam<BadSheet> {};

TEST_P(SheetLoadBad, LogsSourceAndRow) {
    // Quiet mode still records lines for contains(). Clearing first makes sure that a match comes
    // from this parse and not from an earlier test.
    platform::Log::setQuiet(true);
    platform::Log::clear();
    EXPECT_FALSE(Scenario::Parse(GetParam().csv, "S", "stories/S.csv"));
    EXPECT_TRUE(platform::Log::contains(std::string("Story sheet stories/S.csv: ") + GetParam().logged))
        << (platform::Log::lines().empty() ? "" : platform::Log::lines().back());
}

// Rows are counted with the header as row 1, so in WideRow the short row "a" is row 2 and the
// overlong one row 3. BadQuote has a character after the closing quote, which is an error and not
// part of the cell.
INSTANTIATE_TEST_SUITE_P(
    Cases, SheetLoadBad,
    testing::Values(
        BadSheet{"Empty", "", "no header row"},
        BadSheet{"MissingColumn", "stringcode,speaker,role,content,type,next,extra,athlete,other,answers\n",
                 "row 1: column \"score\" is missing"},
        BadSheet{"RepeatedColumn", "stringcode,stringcode\n", "row 1: column \"stringcode\" appears twice"},
        BadSheet{"WideRow", std::string(kHeader) + "a\nb,,,,,,,,,,,extra\n",
                 "row 3: more cells than columns"},
        BadSheet{"BadQuote", std::string(kHeader) + "a\n\"b\"x\n", "row 3, column 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SheetLoad, UnknownColumnIgnoredWithLog) {
    platform::Log::setQuiet(true);
    platform::Log::clear();
    // The unknown column comes first, so "hello" must be skipped and "a" still land in stringcode;
    // reading by position would shift every cell by one.
    auto sheet = Scenario::Parse("notes," + std::string(kHeader) + "hello,a,None\n", "S", "S.csv");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->dataArray.at(0).stringcode, "a");
    EXPECT_TRUE(platform::Log::contains("unknown column \"notes\""));
}

TEST(SheetLoad, FileNameIsTheAssetName) {
    // The process id keeps test programs running at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("bf_sheets_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "stories");
    {
        // The inner scope closes the stream, so the rows are flushed to disk before Load reads
        // them.
        std::ofstream out(dir / "stories" / "Football.csv", std::ios::binary);
        // The file starts with a UTF-8 byte order mark. If it stayed attached to the first header
        // name, the stringcode column would count as missing.
        out << "\xEF\xBB\xBF" << kHeader << "t1,None,,,Title,e\ne,None,,\"Logic,Quit\",Action\n";
    }
    auto sheet = Scenario::Load(dir.string(), "Football");
    EXPECT_EQ(sheet.name, "Football");
    ASSERT_EQ(sheet.dataArray.size(), 2u);
    EXPECT_EQ(sheet.dataArray[1].content, "Logic,Quit");

    platform::Log::setQuiet(true);
    platform::Log::clear();
    // Unlike Parse, Load has no empty optional to return: a failure shows as a sheet that has its
    // name but no rows, plus a log line.
    auto missing = Scenario::Load(dir.string(), "Nope");
    EXPECT_EQ(missing.name, "Nope");
    EXPECT_TRUE(missing.dataArray.empty());
    EXPECT_TRUE(platform::Log::contains("Nope.csv: cannot read the file"));
    std::filesystem::remove_all(dir);
}

}  // namespace
