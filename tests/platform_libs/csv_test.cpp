/*
 * Checks that CSV text becomes the expected rows, and that malformed text yields a located error
 * and no rows. Two tables of cases drive the parameterized suites, one for accepted input and one
 * for refused input, while the plain tests cover padding, the printed form of an error and reading
 * from disk. Rows, columns and lines in the expectations count from 1. A row can cover several
 * lines of text, because a quoted field may hold a line break, so the two are checked separately.
 */
#include "platform/io/csv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using platform::CsvRagged;
using platform::CsvRow;
using platform::parseCsv;

namespace {

// The name becomes the test's suffix through the generator lambda, so it must be unique within the
// suite and hold only characters gtest accepts in a test name.
struct GoodCase {
    const char* name;
    std::string text;
    std::vector<CsvRow> rows;
};

class CsvGood : public testing::TestWithParam<GoodCase> {};

TEST_P(CsvGood, Parses) {
    auto table = parseCsv(GetParam().text);
    // The assertion stops the test on failure; the streamed message is evaluated only then, so the
    // error is not dereferenced after a good parse.
    ASSERT_TRUE(table.ok()) << table.error->describe();
    EXPECT_EQ(table.rows, GetParam().rows);
}

// A line without any character is skipped, but ",," still counts as a row of three empty fields.
// The "Fran\xC3\xA7" literals are split because a hex escape takes as many hex digits as follow,
// and would swallow the "a" of "ais".
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvGood,
    testing::Values(GoodCase{"Empty", "", {}}, GoodCase{"OneField", "a", {{"a"}}},
                    GoodCase{"TrailingLf", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
                    GoodCase{"NoTrailingNewline", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
                    GoodCase{"Crlf", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
                    GoodCase{"LoneCr", "a\rb\r", {{"a"}, {"b"}}},
                    GoodCase{"Bom", "\xEF\xBB\xBFkey,en\nk,v\n", {{"key", "en"}, {"k", "v"}}},
                    GoodCase{"EmptyFields", ",,\n", {{"", "", ""}}},
                    GoodCase{"TrailingComma", "a,\n", {{"a", ""}}},
                    GoodCase{"QuotedComma", "\"a,b\",c\n", {{"a,b", "c"}}},
                    GoodCase{"QuotedQuote", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
                    GoodCase{"QuotedEmpty", "\"\",x\n", {{"", "x"}}},
                    GoodCase{"QuotedLf", "\"one\ntwo\",x\n", {{"one\ntwo", "x"}}},
                    GoodCase{"QuotedCrlfBecomesLf", "\"one\r\ntwo\"\r\nb\r\n", {{"one\ntwo"}, {"b"}}},
                    GoodCase{"BlankLinesSkipped", "a\n\n\r\nb\n", {{"a"}, {"b"}}},
                    GoodCase{"SpacesKept", " a , b \n", {{" a ", " b "}}},
                    GoodCase{"Utf8",
                             "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85,Fran\xC3\xA7"
                             "ais\n",
                             {{"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
                               "Fran\xC3\xA7"
                               "ais"}}},
                    GoodCase{"RaggedKeptByDefault", "a,b,c\nd\n", {{"a", "b", "c"}, {"d"}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    std::string text;
    CsvRagged ragged;
    size_t row, column, line;
};

class CsvBad : public testing::TestWithParam<BadCase> {};

TEST_P(CsvBad, ReportsWhere) {
    const auto& c = GetParam();
    auto table = parseCsv(c.text, {c.ragged});
    ASSERT_FALSE(table.ok());
    EXPECT_TRUE(table.rows.empty());
    EXPECT_EQ(table.error->row, c.row) << table.error->describe();
    EXPECT_EQ(table.error->column, c.column) << table.error->describe();
    EXPECT_EQ(table.error->line, c.line) << table.error->describe();
    EXPECT_FALSE(table.error->message.empty());
}

// For a wrong width the column is the first missing or first extra cell: "d,e" under a three-cell
// row gives column 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvBad,
    testing::Values(BadCase{"UnclosedQuote", "a,b\nc,\"d\n\n", CsvRagged::Keep, 2, 2, 2},
                    BadCase{"TextAfterClosingQuote", "a,\"b\"c\n", CsvRagged::Keep, 1, 2, 1},
                    BadCase{"QuoteInUnquoted", "a\nb,c\"d\n", CsvRagged::Keep, 2, 2, 2},
                    BadCase{"ShortRowRefused", "a,b,c\nd,e\n", CsvRagged::Error, 2, 3, 2},
                    BadCase{"LongRowRefused", "a,b\nc,d,e\n", CsvRagged::Error, 2, 3, 2},
                    BadCase{"LongRowRefusedWhenPadding", "a,b\n\"x\ny\",d,e\n", CsvRagged::Pad, 2, 3, 2},
                    BadCase{"LineCountsEmbeddedBreaks", "\"a\nb\"\n\"c\n", CsvRagged::Keep, 2, 1, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Csv, PadsShortRows) {
    // The first row sets the width, so "d" grows to three cells with two empty ones.
    auto table = parseCsv("a,b,c\nd\ne,f,g\n", {CsvRagged::Pad});
    ASSERT_TRUE(table.ok());
    EXPECT_EQ(table.rows, (std::vector<CsvRow>{{"a", "b", "c"}, {"d", "", ""}, {"e", "f", "g"}}));
}

TEST(Csv, DescribeNamesRowColumnAndLine) {
    auto table = parseCsv("a,\"b\"c\n");
    ASSERT_FALSE(table.ok());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(table.error->describe().rfind("row 1, column 2 (line 1): ", 0), 0u);
}

TEST(Csv, ReadsFileAndReportsMissingOne) {
    auto dir = std::filesystem::temp_directory_path() / "bf_csv_test";
    std::filesystem::create_directories(dir);
    auto path = (dir / "t.csv").string();
    {
        // Binary mode keeps the CRLF bytes as written, and the enclosing block closes the stream
        // so that the data is on disk before it is read.
        std::ofstream out(path, std::ios::binary);
        out << "\xEF\xBB\xBFh1,h2\r\n\"x,y\",z\r\n";
    }
    auto table = platform::readCsvFile(path);
    ASSERT_TRUE(table.ok());
    EXPECT_EQ(table.rows, (std::vector<CsvRow>{{"h1", "h2"}, {"x,y", "z"}}));

    auto missing = platform::readCsvFile((dir / "missing.csv").string());
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error->message.find("missing.csv"), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace
