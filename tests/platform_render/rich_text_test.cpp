/*
 * Checks how marked-up label text becomes plain characters with a colour and a link for each.
 * Tables of inputs cover which tags are removed and which stay as text, and single tests look at
 * the parallel arrays that the parser returns. The last part compares a label's visible text with
 * the characters left after dropping fully transparent ones, so that hidden text in a gradual
 * reveal is not counted as shown.
 */
#include "platform/ui/rich_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/utf.h"
#include "platform/ui/widgets.h"

using platform::Color;
using platform::parseRichText;
using platform::stripRichText;

namespace {

struct StripCase {
    const char* input;
    const char* plain;
};

// GoogleTest finds this by argument lookup and prints the input in a failure message instead of
// the struct's raw bytes.
void PrintTo(const StripCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class RichTextStrip : public ::testing::TestWithParam<StripCase> {};

TEST_P(RichTextStrip, RemovesExactlyTheKnownTags) {
    EXPECT_EQ(stripRichText(GetParam().input), GetParam().plain);
}

// A rejected opening tag stays as text while its closing tag still goes, as in
// <color=nocolour>x</color>, which leaves <color=nocolour>x. Cases are named by index because the
// inputs hold characters a test name may not have.
INSTANTIATE_TEST_SUITE_P(
    Tags, RichTextStrip,
    ::testing::Values(
        StripCase{"plain", "plain"}, StripCase{"", ""}, StripCase{"a<color=#FF0000>b</color>c", "abc"},
        StripCase{"<color=red>x</color>", "x"}, StripCase{"<color=\"#00FF00\">x</color>", "x"},
        StripCase{"<COLOR=#fff>x</Color>", "x"}, StripCase{"<#FF000080>x</color>", "x"},
        StripCase{"<link=\"https://a.b/?q=<1>\">go</link>", "go"}, StripCase{"<link=id>go</link>", "go"},
        StripCase{"<b>bold</b>", "<b>bold</b>"},                      // unknown: kept
        StripCase{"<color=nocolour>x</color>", "<color=nocolour>x"},  // bad value: kept
        StripCase{"<color=#GG0000>x", "<color=#GG0000>x"}, StripCase{"a < b > c", "a < b > c"},
        StripCase{"open <color=#fff", "open <color=#fff"}, StripCase{"</color></link>stray", "stray"},
        StripCase{"<<color=red>>", "<>"}, StripCase{"<link=\"unterminated>x", "<link=\"unterminated>x"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Colours behave as a stack: closing the inner one brings back red for d, and closing the outer
// one leaves e with no colour of its own.
TEST(RichTextTest, ColoursNestAndUnwind) {
    auto rt = parseRichText("a<color=red>b<color=#0000FF80>c</color>d</color>e");
    ASSERT_EQ(rt.text, U"abcde");
    EXPECT_FALSE(rt.colors[0].has_value());
    EXPECT_EQ(rt.colors[1], (Color{1, 0, 0, 1}));
    EXPECT_EQ(rt.colors[2], Color::fromHex("#0000FF80"));
    EXPECT_EQ(rt.colors[3], (Color{1, 0, 0, 1}));
    EXPECT_FALSE(rt.colors[4].has_value());
}

// links holds, per character, an index into linkIds, or -1 outside a link. After the inner link
// closes, d goes back to index 0.
TEST(RichTextTest, LinksCarryTheirIds) {
    auto rt = parseRichText("x<link=\"one\">ab<link=two>c</link>d</link>y");
    ASSERT_EQ(rt.text, U"xabcdy");
    ASSERT_EQ(rt.linkIds, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(rt.links, (std::vector<int>{-1, 0, 0, 1, 0, -1}));
}

// The letters take two bytes each, so the cut at byte 4 falls after the second letter: characters
// 0 and 1 have no colour, and 2 to 4 are transparent.
TEST(RichTextTest, RevealFormKeepsTheCharacters) {
    const std::string text = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";  // five Arabic letters
    auto rt = parseRichText(text.substr(0, 4) + "<color=#00000000>" + text.substr(4) + "</color>");
    ASSERT_EQ(rt.text.size(), 5u);
    EXPECT_FALSE(rt.colors[1].has_value());
    EXPECT_EQ(rt.colors[2]->a, 0.0f);
    EXPECT_EQ(rt.plainUtf8(), text);
}

// The literal is split after the escapes because the letters b to e are hex digits: written
// together, \x80b would be read as one escape.
TEST(RichTextTest, BrokenUtf8BecomesReplacementCharacters) {
    // A lone continuation byte, a cut three-byte sequence, an overlong '/', a surrogate.
    auto rt = parseRichText(
        "a\x80"
        "b\xE2\x82"
        "c\xC0\xAF"
        "d\xED\xA0\x80"
        "e");
    for (char32_t cp : rt.text) EXPECT_TRUE(cp < 0xD800 || cp > 0xDFFF);
    EXPECT_EQ(rt.text.front(), U'a');
    EXPECT_EQ(rt.text.back(), U'e');
    EXPECT_NE(rt.text.find(U'\xFFFD'), std::u32string::npos);
    std::string out = rt.plainUtf8();
    EXPECT_EQ(platform::decodeUtf8(out), rt.text);  // valid UTF-8 comes back unchanged
}

// The text is held as char32_t, so a character beyond U+FFFF is one element and not a surrogate
// pair.
TEST(RichTextTest, FourByteCharactersSurvive) {
    auto rt = parseRichText("<color=red>\xF0\x9F\x8F\x83</color>");  // U+1F3C3
    ASSERT_EQ(rt.text, U"\U0001F3C3");
    EXPECT_EQ(rt.plainUtf8(), "\xF0\x9F\x8F\x83");
}

TEST(RichTextTest, LongTagsAreText) {
    std::string longTag = "<color=" + std::string(2000, '#') + ">x";
    EXPECT_EQ(stripRichText(longTag), longTag);
}

// A label's visible text is what the renderer draws: the characters of its own parse, less
// those whose colour span it draws fully transparent (the label's colour taken as opaque).
std::string drawnRuns(std::string_view text) {
    const platform::RichText rt = parseRichText(text);
    std::string out;
    for (size_t i = 0; i < rt.text.size(); ++i) {
        // A character without a colour of its own counts as opaque. Alpha is compared after
        // conversion to eight bits.
        const uint8_t alpha = rt.colors[i] ? rt.colors[i]->to32().a : 255;
        if (alpha != 0) platform::appendUtf8(out, rt.text[i]);
    }
    return out;
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct VisibleCase {
    const char* name;
    std::string text;
    std::string visible;
};

class LabelVisibleText : public ::testing::TestWithParam<VisibleCase> {};

// drawnRuns relies on the parser, so the literal expectation is there to catch a mistake that both
// sides would share.
TEST_P(LabelVisibleText, IsTheRenderersVisibleRuns) {
    platform::Text label;
    label.text = GetParam().text;
    EXPECT_EQ(label.visibleText(), drawnRuns(GetParam().text));
    EXPECT_EQ(label.visibleText(), GetParam().visible);
}

// An inner colour replaces the outer one, alpha included, so b shows inside a transparent span in
// colour_nested_in_hidden. In hidden_nested_in_colour the four-digit #0000 has alpha 0 and hides
// c.
INSTANTIATE_TEST_SUITE_P(
    Tags, LabelVisibleText,
    ::testing::Values(
        VisibleCase{"plain", "Chapter One", "Chapter One"}, VisibleCase{"empty", "", ""},
        VisibleCase{"bold_is_no_tag", "<b>Bold</b>", "<b>Bold</b>"},
        VisibleCase{"upper_case_tag", "<COLOR=red>x</COLOR>y", "xy"},
        VisibleCase{"bare_hex_colour", "<#FF0000>red</color>!", "red!"},
        VisibleCase{"quoted_link_holding_a_gt", "<link=\"a>b\">go</link>", "go"},
        VisibleCase{"unquoted_link", "<link=id>go</link>", "go"},
        VisibleCase{"nested", "a<color=red>b<color=#0000FF80>c</color>d</color>e", "abcde"},
        VisibleCase{"hidden_span", "Hi<color=#00000000> there</color>", "Hi"},
        VisibleCase{"hidden_nested_in_colour", "a<color=red>b<color=#0000>c</color>d</color>", "abd"},
        VisibleCase{"colour_nested_in_hidden", "<color=clear>a<color=red>b</color>c</color>", "b"},
        VisibleCase{"unclosed_lt", "a < b", "a < b"},
        VisibleCase{"unclosed_tag", "open <color=#fff", "open <color=#fff"},
        VisibleCase{"stray_closing_tags", "</color></link>stray", "stray"},
        VisibleCase{"broken_byte", "a\xFF", "a\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
