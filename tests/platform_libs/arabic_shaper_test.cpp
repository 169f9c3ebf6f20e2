#include "platform/i18n/arabic_shaper.h"

#include <gtest/gtest.h>

#include "platform/base/utf.h"

namespace {

using platform::encodeUtf8;

struct ShapeCase {
    const char* name;
    std::u32string text;
    bool keepDiacritics, indicDigits;
    std::u32string display;  // expected, left to right
};

class ArabicShaper : public testing::TestWithParam<ShapeCase> {};

TEST_P(ArabicShaper, PresentationFormsInDisplayOrder) {
    const auto& c = GetParam();
    EXPECT_EQ(platform::shapeArabic(encodeUtf8(c.text), c.keepDiacritics, c.indicDigits),
              encodeUtf8(c.display));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArabicShaper,
    testing::Values(
        // lam-alef alone: the isolated ligature.
        ShapeCase{"LamAlef", U"\u0644\u0627", false, false, U"\uFEFB"},
        // salam: initial seen, final lam-alef ligature, isolated meem; shown right to left.
        ShapeCase{"Salam", U"\u0633\u0644\u0627\u0645", false, false, U"\uFEE1\uFEFC\uFEB3"},
        // marhaban with fatha, sukun, fatha, tanween: diacritics dropped.
        ShapeCase{"DiacriticsDropped", U"\u0645\u064E\u0631\u0652\u062D\u064E\u0628\u064B\u0627", false,
                  false, U"\uFE8E\uFE92\uFEA3\uFEAE\uFEE3"},
        ShapeCase{"SuperscriptAlefDropped", U"\u0647\u0670\u0630\u0627", false, false, U"\uFE8D\uFEAC\uFEEB"},
        // kept: each mark follows its letter in display order (the fatha is on the first,
        // rightmost, letter).
        ShapeCase{"DiacriticsKept", U"\u0628\u064E\u0628", true, false, U"\uFE90\uFE91\u064E"},
        ShapeCase{"IndicDigits", U"123", false, true, U"\u0661\u0662\u0663"},
        ShapeCase{"WesternDigitsKept", U"123", false, false, U"123"},
        // a name and a number: the number stays left to right, to the left of the word.
        ShapeCase{"WordAndNumber", U"\u0639\u0645\u0631 25", false, true, U"\u0662\u0665 \uFEAE\uFEE4\uFECB"},
        ShapeCase{"LatinKeepsItsOrder", U"abc", false, false, U"abc"},
        ShapeCase{"BracketsMirrored", U"(\u0633\u0644\u0627\u0645)", false, false, U"(\uFEE1\uFEFC\uFEB3)"},
        ShapeCase{"EachLineOnItsOwn", U"\u0644\u0627\n\n\u0633\u0644\u0627\u0645\n", false, false,
                  U"\uFEFB\n\n\uFEE1\uFEFC\uFEB3\n"},
        ShapeCase{"Empty", U"", false, true, U""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArabicShaperInput, InvalidUtf8BecomesReplacementCharacters) {
    // A neutral at the end of a right-to-left line goes to its left.
    EXPECT_EQ(platform::shapeArabic("a\xFF"), encodeUtf8(U"\uFFFDa"));
    EXPECT_EQ(platform::shapeArabic("\xE2\x82"), encodeUtf8(U"\uFFFD\uFFFD"));
    EXPECT_EQ(platform::shapeArabic("\xED\xA0\x80"), encodeUtf8(U"\uFFFD\uFFFD\uFFFD"));  // a surrogate
}

}  // namespace
