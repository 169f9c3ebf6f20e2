/*
 * Checks how a table text becomes the string to show, with a small table parsed from memory. A
 * lookup returns the text as it stands unless the current language is the one named Arabic; then
 * the text is shaped into display order and each line is reversed back into reading order. Joining
 * in a value builds on that lookup: English fills the placeholder, while Arabic attaches the
 * reversed value to one side of the finished text.
 */
#include "text/language_manager_extension.h"

#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "platform/i18n/arabic_shaper.h"

namespace {

using platform::LocalizationManager;

// Arabic texts: "salam 25" with a fatha on the seen; the instruction texts.
const char* kTable =
    "key,English|English|en,Arabic|\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9|ar,"
    "Egyptian Arabic|Masri|arz\n"
    "Greeting,Hello 25,\xD8\xB3\xD9\x8E\xD9\x84\xD8\xA7\xD9\x85 25,\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\n"
    "Two,\"ab\ncd\",\"\xD9\x84\xD8\xA7\n\xD9\x84\xD8\xA7\",x\n"
    "Instruction_Partner_Receive,{0} invites you,\xD9\x84\xD8\xA7,{0} invites\n"
    "Instruction_Partner_Send,Invite {0}?,\xD9\x84\xD8\xA7,Invite {0}?\n"
    "Instruction_Partner_Wait,Waiting for {0}...,\xD9\x84\xD8\xA7,w {0}\n"
    "Share_Location,Saved to {0},\xD9\x84\xD8\xA7,s {0}\n"
    "Braces,{{{0}}} {1},\xD9\x84\xD8\xA7,x\n";

// Gives each test a manager of its own, so a switch of language in one cannot reach the next. A
// failed ASSERT in SetUp keeps the test body from running on a half-loaded table.
class TextLookup : public testing::Test {
protected:
    void SetUp() override {
        platform::Log::setQuiet(true);
        ASSERT_TRUE(manager.loadText(kTable, "localization.csv"));
        ASSERT_TRUE(manager.setLanguage("en"));
    }
    LocalizationManager manager;
};

TEST(ReverseText, EachLineReversedAndEnded) {
    struct Case {
        std::string in, out;
    };
    // A newline is written after each line, the last included, so the result has one more than the
    // input: "ab\n" counts as the line ab and an empty one, giving ba and two newlines. The four
    // bytes of the emoji must keep their order, or the result would not be valid UTF-8.
    for (const auto& c : std::vector<Case>{{"abc", "cba\n"},
                                           {"ab\ncd", "ba\ndc\n"},
                                           {"", "\n"},
                                           {"a\n\nb", "a\n\nb\n"},
                                           {"ab\n", "ba\n\n"},
                                           {"x\xF0\x9F\x98\x80y", "y\xF0\x9F\x98\x80x\n"}})
        EXPECT_EQ(LanguageManagerExtension::ReverseText(c.in), c.out) << c.in;
}

TEST_F(TextLookup, EnglishIsTheTableText) {
    EXPECT_EQ(LanguageManagerExtension::GetTextValueSpecial(manager, "Greeting"), "Hello 25");
    EXPECT_EQ(LanguageManagerExtension::GetTextValueSpecial(manager, "Two"), "ab\ncd");
    // A key the table lacks comes back as itself.
    EXPECT_EQ(LanguageManagerExtension::GetTextValueSpecial(manager, "Missing"), "Missing");
}

TEST_F(TextLookup, ArabicIsShapedAndReversed) {
    ASSERT_TRUE(manager.setLanguage("ar"));
    std::string shown = LanguageManagerExtension::GetTextValueSpecial(manager, "Greeting");
    // Arabic-Indic digits, no fatha, and the whole is ReverseText of the shaped display form.
    EXPECT_NE(shown.find("\xD9\xA5\xD9\xA2"), std::string::npos)
        << shown;  // "25" reversed: 5 2 in the string
    EXPECT_EQ(shown.find("25"), std::string::npos);
    EXPECT_EQ(shown.find("\xD9\x8E"), std::string::npos);
    // This repeats the lookup's two steps by hand, so alone it would also pass if the shaper were
    // wrong on both sides; the literal bytes checked around it guard against that.
    EXPECT_EQ(shown, LanguageManagerExtension::ReverseText(
                         platform::shapeArabic(manager.text("Greeting"), false, true)));
    // Reversed display order is reading order: initial seen first, the ligature, isolated meem.
    EXPECT_EQ(shown.substr(0, 9), "\xEF\xBA\xB3\xEF\xBB\xBC\xEF\xBB\xA1");
    // Each lam-alef line shrinks to a single ligature, which reversing leaves alone. The closing
    // newline comes from ReverseText; the table text has just the one in the middle.
    EXPECT_EQ(LanguageManagerExtension::GetTextValueSpecial(manager, "Two"), "\xEF\xBB\xBB\n\xEF\xBB\xBB\n");
}

// IsArabic and the shaping go by different conditions: for arz the first is true, yet the lookup
// neither shapes the text nor adds a closing newline. IsArabic is therefore no sign that a text
// has been through ReverseText.
TEST_F(TextLookup, OnlyTheLanguageNamedArabicIsShaped) {
    ASSERT_TRUE(manager.setLanguage("arz"));
    EXPECT_TRUE(LanguageManagerExtension::IsArabic(manager));  // labels right to left
    EXPECT_EQ(LanguageManagerExtension::GetTextValueSpecial(manager, "Greeting"),
              "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85");  // but the text is unchanged
    ASSERT_TRUE(manager.setLanguage("en"));
    EXPECT_FALSE(LanguageManagerExtension::IsArabic(manager));
}

struct ValueCase {
    const char* key;
    std::string english;
    std::string arabic;  // with "T" standing for the Arabic text (the lam-alef line)
};

class TextWithValue : public TextLookup, public testing::WithParamInterface<ValueCase> {};

TEST_P(TextWithValue, JoinsPerLanguage) {
    const auto& c = GetParam();
    EXPECT_EQ(LanguageManagerExtension::TextWithValue(manager, c.key, "Sam"), c.english);
    ASSERT_TRUE(manager.setLanguage("ar"));
    std::string text = LanguageManagerExtension::GetTextValueSpecial(manager, c.key);
    // The Arabic column holds the same bare lam-alef for each of these keys, with no {0} in it, so
    // the value can only be attached outside the text.
    EXPECT_EQ(text, "\xEF\xBB\xBB\n");
    std::string expected = c.arabic;
    // The newline that ends the looked-up text comes along: "T?maS" expands to the ligature, a
    // newline and "?maS", so the value follows the line break. In "maST" the value comes first and
    // the newline ends the whole.
    expected.replace(expected.find('T'), 1, text);
    EXPECT_EQ(LanguageManagerExtension::TextWithValue(manager, c.key, "Sam"), expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, TextWithValue,
                         testing::Values(ValueCase{"Instruction_Partner_Receive", "Sam invites you", "maST"},
                                         ValueCase{"Instruction_Partner_Send", "Invite Sam?", "T?maS"},
                                         ValueCase{"Instruction_Partner_Wait", "Waiting for Sam...",
                                                   "T...maS"},
                                         ValueCase{"Share_Location", "Saved to Sam", "TmaS"}));

TEST(FormatValue, ReplacesPlaceholderAndBraces) {
    struct Case {
        const char* format;
        const char* out;
    };
    // "{{{0}}}" reads as a doubled brace, the placeholder and another doubled brace, giving "{v}".
    // An index other than 0 and a lone brace stay as written.
    for (const auto& c : std::vector<Case>{{"{0}", "v"},
                                           {"a {0} b {0}", "a v b v"},
                                           {"none", "none"},
                                           {"{{{0}}}", "{v}"},
                                           {"{1}", "{1}"},
                                           {"{", "{"},
                                           {"", ""}})
        EXPECT_EQ(LanguageManagerExtension::FormatValue(c.format, "v"), c.out) << c.format;
}

}  // namespace

// Shaping and reversing both move characters about, so a tag handled like ordinary letters could
// come out mirrored or with its closing half first. The two rows hold the same words, which lets
// the plain one serve as the expected result.
TEST(ArabicTags, RichTextTagsComeThroughWholeAndInReadingOrder) {
    platform::Log::setQuiet(true);
    // "salam <link=..>huna</link> <color=#FF0000FF>la</color>" and the same without tags.
    const char* table =
        "key,English|English|en,Arabic|Arabic|ar\n"
        "Linked,x,\"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 <link=\"\"https://example.org/a\"\">"
        "\xD9\x87\xD9\x86\xD8\xA7</link> <color=#FF0000FF>\xD9\x84\xD8\xA7</color>\"\n"
        "Plain,x,\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD9\x87\xD9\x86\xD8\xA7 \xD9\x84\xD8\xA7\n";
    LocalizationManager manager;
    ASSERT_TRUE(manager.loadText(table, "localization.csv"));
    ASSERT_TRUE(manager.setLanguage("ar"));
    std::string linked = LanguageManagerExtension::GetTextValueSpecial(manager, "Linked");
    std::string plain = LanguageManagerExtension::GetTextValueSpecial(manager, "Plain");

    // The table doubles the quotes inside its quoted field, as CSV requires; after parsing, one is
    // left at each end of the address, and that is the form searched for.
    const std::string open = "<link=\"https://example.org/a\">", close = "</link>";
    size_t o = linked.find(open), c = linked.find(close);
    ASSERT_NE(o, std::string::npos) << linked;
    ASSERT_NE(c, std::string::npos) << linked;
    EXPECT_LT(o, c);
    size_t co = linked.find("<color=#FF0000FF>"), cc = linked.find("</color>");
    ASSERT_NE(co, std::string::npos);
    ASSERT_NE(cc, std::string::npos);
    EXPECT_LT(co, cc);

    // Without its tags the text is exactly the shaped and reversed plain text.
    std::string stripped = linked;
    // The assertions above have shown that each tag is present, which erase relies on: a position
    // of npos would throw. The tags are cut from a copy because o and c still index into the
    // tagged text.
    for (const std::string& tag : {open, close, std::string("<color=#FF0000FF>"), std::string("</color>")})
        stripped.erase(stripped.find(tag), tag.size());
    EXPECT_EQ(stripped, plain);
    // The linked word sits between its tags.
    std::string between = linked.substr(o + open.size(), c - o - open.size());
    // An empty string is found in any text, so this check means something only together with the
    // next one.
    EXPECT_NE(plain.find(between), std::string::npos);
    EXPECT_FALSE(between.empty());
}
