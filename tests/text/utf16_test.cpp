/*
 * Checks helpers that measure and cut UTF-8 text in UTF-16 units, and one that reverses it by
 * character. The mixed sample has characters of one to four bytes, so byte, unit and character
 * positions all differ.
 */
#include "text/utf16.h"

#include <gtest/gtest.h>

using namespace Brightfield;

namespace {

// "a", "é" (2 bytes, 1 unit), "€" (3 bytes, 1 unit), "😀" (4 bytes, 2 units), "b"
const std::string kMixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "b";

TEST(Utf16, LengthCountsUnits) {
    EXPECT_EQ(Utf16Length(""), 0u);
    EXPECT_EQ(Utf16Length("abc"), 3u);
    EXPECT_EQ(Utf16Length(kMixed), 6u);
    // Each byte that is not valid UTF-8 counts as one unit.
    EXPECT_EQ(Utf16Length("\xFF\xFE"), 2u);
}

TEST(Utf16, SlicesNeverSplitAPair) {
    struct Case { size_t start, count; std::string out; };
    // A pair belongs to the slice holding its first unit. A start on its second unit skips that
    // unit but still spends count on it: {4, 1} is empty and {4, 2} gives "b".
    for (const auto& c : std::vector<Case>{{0, 1, "a"},
                                           {1, 2, "\xC3\xA9\xE2\x82\xAC"},
                                           {0, 3, "a\xC3\xA9\xE2\x82\xAC"},
                                           {0, 4, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},  // the pair goes whole
                                           {4, 1, ""},                                       // second unit of the pair
                                           {4, 2, "b"},
                                           {3, 1, "\xF0\x9F\x98\x80"},
                                           {5, 100, "b"},
                                           {6, 1, ""},
                                           {0, std::string::npos, kMixed}})
        EXPECT_EQ(Utf16Slice(kMixed, c.start, c.count), c.out) << c.start << "," << c.count;
    // Consecutive slices join back to the text at every cut.
    for (size_t cut = 0; cut <= 6; ++cut)
        EXPECT_EQ(Utf16Slice(kMixed, 0, cut) + Utf16Slice(kMixed, cut), kMixed) << cut;
}

TEST(Utf16, ReverseKeepsCharactersWhole) {
    EXPECT_EQ(ReverseCharacters(kMixed), "b\xF0\x9F\x98\x80\xE2\x82\xAC\xC3\xA9" "a");
    EXPECT_EQ(ReverseCharacters(""), "");
    EXPECT_EQ(ReverseCharacters("a\xFF"), "\xEF\xBF\xBD" "a");  // stays valid UTF-8
}

}  // namespace
