// The markup of a letter-by-letter reveal: one UTF-16 unit more per step, the rest laid out
// in a transparent span, characters never split.
#include <gtest/gtest.h>

#include "screens/story/dialogue_reveal.h"

namespace Brightfield {
namespace {

struct RevealCase {
    const char* name;
    std::string text;
    size_t length;                      // UTF-16 units
    std::vector<std::string> prefixes;  // Prefix(0), Prefix(1), ... Prefix(length)
};

class RevealTextCases : public ::testing::TestWithParam<RevealCase> {};

TEST_P(RevealTextCases, PrefixesGrowOneUnitAtATimeWithoutSplittingCharacters) {
    const auto& c = GetParam();
    RevealText reveal(c.text);
    EXPECT_EQ(reveal.Length(), c.length);
    ASSERT_EQ(c.prefixes.size(), c.length + 1);
    for (size_t n = 0; n <= c.length; ++n) {
        EXPECT_EQ(reveal.Prefix(n), c.prefixes[n]) << "after " << n << " units";
        EXPECT_EQ(reveal.Markup(n),
                  c.prefixes[n] + "<color=#00000000>" + c.text.substr(c.prefixes[n].size()) + "</color>");
    }
    EXPECT_EQ(reveal.Prefix(c.length + 5), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RevealTextCases,
    ::testing::Values(RevealCase{"empty", "", 0, {""}}, RevealCase{"ascii", "Hi!", 3, {"", "H", "Hi", "Hi!"}},
                      // Two-byte letters: one unit each.
                      RevealCase{"arabic", "\xd9\x84\xd8\xa7", 2, {"", "\xd9\x84", "\xd9\x84\xd8\xa7"}},
                      // A character outside the BMP is two units; it shows once both are revealed.
                      RevealCase{"surrogate pair",
                                 "a\xf0\x9f\x8f\x83"
                                 "b",
                                 4,
                                 {"", "a", "a", "a\xf0\x9f\x8f\x83",
                                  "a\xf0\x9f\x8f\x83"
                                  "b"}},
                      // A broken byte counts as one unit of its own.
                      RevealCase{"broken byte",
                                 "a\xff"
                                 "b",
                                 3,
                                 {"", "a", "a\xff",
                                  "a\xff"
                                  "b"}},
                      RevealCase{"cut sequence", "a\xd9", 2, {"", "a", "a\xd9"}}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (auto& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(RevealText, MarkupOfNothingShownHidesTheWholeText) {
    RevealText reveal("Ready?");
    EXPECT_EQ(reveal.Markup(0), "<color=#00000000>Ready?</color>");
    EXPECT_EQ(reveal.Text(), "Ready?");
}

}  // namespace
}  // namespace Brightfield
