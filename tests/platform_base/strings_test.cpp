// Case-blind string helpers and hex digits: ASCII letters only, whatever else the text holds.
#include "platform/base/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/hex.h"

namespace {

using namespace platform;

TEST(Strings, LowerTurnsOnlyAsciiLetters) {
    struct Case {
        std::string in, out;
    };
    for (const auto& c : std::vector<Case>{{"", ""},
                                           {"Arabic", "arabic"},
                                           {"HTTPS://X.Y/Z", "https://x.y/z"},
                                           {"already lower 123 @[`{", "already lower 123 @[`{"},
                                           {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9"}})  // É stays
        EXPECT_EQ(lower(c.in), c.out) << c.in;
}

TEST(Strings, PrefixAndEqualityIgnoreCase) {
    struct Case {
        std::string text, other;
        bool prefix, equal;
    };
    for (const auto& c : std::vector<Case>{{"https://a", "https://", true, false},
                                           {"HTTP://a", "http://", true, false},
                                           {"Content-Type", "content-type", true, true},
                                           {"content-type", "CONTENT-TYPE", true, true},
                                           {"http", "http://", false, false},
                                           {"", "", true, true},
                                           {"abc", "", true, false},
                                           {"ftp://a", "http://", false, false},
                                           {"\xC3\x89", "\xC3\xA9", false, false}}) {
        EXPECT_EQ(startsWithNoCase(c.text, c.other), c.prefix) << c.text << " / " << c.other;
        EXPECT_EQ(equalsNoCase(c.text, c.other), c.equal) << c.text << " / " << c.other;
        EXPECT_EQ(equalsNoCase(c.other, c.text), c.equal) << c.other << " / " << c.text;
    }
}

TEST(Strings, ControlCharacters) {
    for (const char* text : {"a\tb", "\n", "x\x7F", "\x1F"}) EXPECT_TRUE(hasControlCharacters(text)) << text;
    for (const char* text : {"", "a b", "\xC3\xA9", "~"}) EXPECT_FALSE(hasControlCharacters(text)) << text;
}

TEST(Hex, DigitsBothWays) {
    EXPECT_EQ(hexEncode(std::string("\x00\x01\xAB\xFF", 4)), "0001abff");
    EXPECT_EQ(hexEncode(""), "");
    std::string out = "x";
    appendHexByte(out, 0xAB);
    appendHexByte(out, 0x0F, true);
    EXPECT_EQ(out, "xab0F");
    struct Case {
        char c;
        int value;
    };
    for (const auto& c : std::vector<Case>{{'0', 0},
                                           {'9', 9},
                                           {'a', 10},
                                           {'f', 15},
                                           {'A', 10},
                                           {'F', 15},
                                           {'g', -1},
                                           {'G', -1},
                                           {' ', -1},
                                           {'/', -1}})
        EXPECT_EQ(hexDigitValue(c.c), c.value) << c.c;
}

}  // namespace
