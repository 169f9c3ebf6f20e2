// The UTF-8 / UTF-16 codec: what each kind of input reads as (ASCII, 2/3/4-byte characters,
// bad and truncated bytes, encoded surrogates), UTF-16 both ways with lone surrogates, and
// the counting, slicing and reversal that measure text in UTF-16 units.
#include "platform/base/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform;

constexpr char32_t R = kReplacementCharacter;

struct DecodeCase {
    const char* name;
    std::string utf8;
    std::u32string codePoints;  // as read: U+FFFD for each bad byte
    std::u16string utf16;
    std::string sanitized;
};

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

const std::vector<DecodeCase> kDecodeCases = {
    {"empty", "", U"", u"", ""},
    {"ascii", "Hi!", U"Hi!", u"Hi!", "Hi!"},
    {"two_bytes", "\xC3\xA9\xD8\xB3", U"\u00E9\u0633", u"\u00E9\u0633", "\xC3\xA9\xD8\xB3"},
    {"three_bytes", "\xE2\x82\xAC", U"\u20AC", u"\u20AC", "\xE2\x82\xAC"},
    {"four_bytes", "\xF0\x9F\x98\x80", U"\U0001F600", u"\U0001F600", "\xF0\x9F\x98\x80"},
    {"largest", "\xF4\x8F\xBF\xBF", U"\U0010FFFF", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    {"lone_continuation",
     "a\x80"
     "b",
     {U'a', R, U'b'},
     {u'a', 0xFFFD, u'b'},
     "a" + kBad + "b"},
    {"bytes_no_utf8_uses", "\xFF\xFE", {R, R}, {0xFFFD, 0xFFFD}, kBad + kBad},
    // A truncated sequence: its lead and each of its bytes read alone.
    {"truncated_at_end", "a\xE2\x82", {U'a', R, R}, {u'a', 0xFFFD, 0xFFFD}, "a" + kBad + kBad},
    {"truncated_before_ascii",
     "\xE2\x82"
     "c",
     {R, R, U'c'},
     {0xFFFD, 0xFFFD, u'c'},
     kBad + kBad + "c"},
    {"cut_four_bytes", "\xF0\x9F\x98", {R, R, R}, {0xFFFD, 0xFFFD, 0xFFFD}, kBad + kBad + kBad},
    {"overlong_slash", "\xC0\xAF", {R, R}, {0xFFFD, 0xFFFD}, kBad + kBad},
    {"overlong_three_bytes", "\xE0\x80\xAF", {R, R, R}, {0xFFFD, 0xFFFD, 0xFFFD}, kBad + kBad + kBad},
    {"encoded_surrogate", "\xED\xA0\x80", {R, R, R}, {0xFFFD, 0xFFFD, 0xFFFD}, kBad + kBad + kBad},
    {"past_u10ffff",
     "\xF4\x90\x80\x80",
     {R, R, R, R},
     {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD},
     kBad + kBad + kBad + kBad},
    {"five_byte_lead",
     "\xF8\x88\x80\x80\x80",
     {R, R, R, R, R},
     {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD},
     kBad + kBad + kBad + kBad + kBad},
    {"good_after_bad",
     "\xC3"
     "\xC3\xA9",
     {R, U'\u00E9'},
     {0xFFFD, 0xE9},
     kBad + "\xC3\xA9"},
};

class Utf8Reading : public testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Reading, EveryBadByteIsOneReplacement) {
    const auto& c = GetParam();
    EXPECT_EQ(decodeUtf8(c.utf8), c.codePoints);
    EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(sanitizeUtf8(c.utf8), c.sanitized);
    EXPECT_EQ(utf8Length(c.utf8), c.codePoints.size());
    EXPECT_EQ(utf16Length(c.utf8), c.utf16.size());
    // What was read is well-formed and comes back the same way.
    EXPECT_EQ(encodeUtf8(c.codePoints), c.sanitized);
    EXPECT_EQ(utf16ToUtf8(c.utf16), c.sanitized);
    EXPECT_EQ(sanitizeUtf8(c.sanitized), c.sanitized);
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf8Reading, testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, ReadGivesSizeAndValidity) {
    struct Case {
        std::string text;
        size_t at;
        char32_t cp;
        size_t size;
        bool valid;
    };
    for (const auto& c : std::vector<Case>{{"a", 0, U'a', 1, true},
                                           {"x\xC3\xA9", 1, 0xE9, 2, true},
                                           {"\xF0\x9F\x98\x80", 0, 0x1F600, 4, true},
                                           {"\xF0\x9F\x98\x80", 1, R, 1, false},
                                           {"\xE2\x82", 0, R, 1, false}}) {
        Utf8Char got = readUtf8(c.text, c.at);
        EXPECT_EQ(got.codePoint, c.cp) << c.text;
        EXPECT_EQ(got.size, c.size) << c.text;
        EXPECT_EQ(got.valid, c.valid) << c.text;
    }
    EXPECT_EQ(readUtf8("\xF0\x9F\x98\x80", 0).utf16Units(), 2u);
    EXPECT_EQ(readUtf8("\xEF\xBF\xBF", 0).utf16Units(), 1u);
}

TEST(Utf8, WritingNeverGivesHalfASurrogateOrBadBytes) {
    struct Case {
        char32_t cp;
        std::string utf8;
        std::u16string utf16;
    };
    for (const auto& c : std::vector<Case>{{0x41, "A", u"A"},
                                           {0x7FF, "\xDF\xBF", u"\u07FF"},
                                           {0x800, "\xE0\xA0\x80", u"\u0800"},
                                           {0xFFFF, "\xEF\xBF\xBF", u"\uFFFF"},
                                           {0x10000, "\xF0\x90\x80\x80", u"\U00010000"},
                                           {0xD800, kBad, u"\uFFFD"},
                                           {0xDFFF, kBad, u"\uFFFD"},
                                           {0x110000, kBad, u"\uFFFD"}}) {
        std::string utf8;
        appendUtf8(utf8, c.cp);
        EXPECT_EQ(utf8, c.utf8) << std::hex << uint32_t(c.cp);
        std::u16string utf16;
        appendUtf16(utf16, c.cp);
        EXPECT_EQ(utf16, c.utf16) << std::hex << uint32_t(c.cp);
    }
}

TEST(Utf16, LoneSurrogatesReadAsReplacements) {
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    for (const auto& c : std::vector<Case>{{{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},  // a pair
                                           {{0xD83D}, kBad},                        // high, alone
                                           {{0xDE00}, kBad},                        // low, alone
                                           {{0xDE00, 0xD83D}, kBad + kBad},         // wrong order
                                           {{0xD83D, u'a'}, kBad + "a"},
                                           {{0xD83D, 0xD83D, 0xDE00}, kBad + "\xF0\x9F\x98\x80"}})
        EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
}

// "a", "é" (2 bytes, 1 unit), "€" (3 bytes, 1 unit), "😀" (4 bytes, 2 units), "b"
const std::string kMixed =
    "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
    "b";

TEST(Utf16, LengthCountsUnits) {
    EXPECT_EQ(utf16Length(""), 0u);
    EXPECT_EQ(utf16Length("abc"), 3u);
    EXPECT_EQ(utf16Length(kMixed), 6u);
    EXPECT_EQ(utf16Length("\xFF\xFE"), 2u);
}

TEST(Utf16, SlicesNeverSplitAPair) {
    struct Case {
        size_t start, count;
        std::string out;
    };
    for (const auto& c :
         std::vector<Case>{{0, 1, "a"},
                           {1, 2, "\xC3\xA9\xE2\x82\xAC"},
                           {0, 3, "a\xC3\xA9\xE2\x82\xAC"},
                           {0, 4, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},  // the pair goes whole
                           {4, 1, ""},                                       // second unit of the pair
                           {4, 2, "b"},
                           {3, 1, "\xF0\x9F\x98\x80"},
                           {5, 100, "b"},
                           {6, 1, ""},
                           {0, std::string::npos, kMixed}})
        EXPECT_EQ(utf16Slice(kMixed, c.start, c.count), c.out) << c.start << "," << c.count;
    // Consecutive slices join back to the text at every cut.
    for (size_t cut = 0; cut <= 6; ++cut)
        EXPECT_EQ(utf16Slice(kMixed, 0, cut) + utf16Slice(kMixed, cut), kMixed) << cut;
    EXPECT_EQ(utf16Slice("a\xFF"
                         "b",
                         1, 1),
              kBad);  // a bad byte: one unit, as U+FFFD
}

TEST(Utf16, ReverseKeepsCharactersWhole) {
    EXPECT_EQ(reverseCharacters(kMixed),
              "b\xF0\x9F\x98\x80\xE2\x82\xAC\xC3\xA9"
              "a");
    EXPECT_EQ(reverseCharacters(""), "");
    EXPECT_EQ(reverseCharacters("a\xFF"), kBad + "a");  // stays valid UTF-8
}

}  // namespace
