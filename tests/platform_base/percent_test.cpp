// Percent-encoding and form fields: which bytes stay, the escapes both ways, and the
// forms that decode to fields or to nothing.
#include "platform/base/percent.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/base/form.h"

namespace {

using platform::formEncode;
using platform::formValue;
using platform::parseForm;
using platform::percentDecode;
using platform::percentEncode;

TEST(PercentEncoding, EscapesAllButUnreserved) {
    struct Case {
        std::string in, out;
    };
    for (const auto& c : std::vector<Case>{{"", ""},
                                           {"AZaz09-._~", "AZaz09-._~"},
                                           {"a b", "a%20b"},
                                           {"+/=&?#%", "%2B%2F%3D%26%3F%23%25"},
                                           {"a b/+", "a%20b%2F%2B"},
                                           {"\xD8\xB3", "%D8%B3"},
                                           {"\n", "%0A"},
                                           {std::string("\0\xFF", 2), "%00%FF"}}) {
        EXPECT_EQ(percentEncode(c.in), c.out) << c.in;
        EXPECT_EQ(percentDecode(c.out, false), c.in) << c.out;
        EXPECT_EQ(percentDecode(c.out, true), c.in) << c.out;
    }
}

TEST(PercentEncoding, DecodesEitherCaseAndPlusOnlyInForms) {
    struct Case {
        const char* in;
        bool plusIsSpace;
        std::optional<std::string> out;
    };
    for (const auto& c : std::vector<Case>{{"%2b%2B", false, "++"},
                                           {"a+b", false, "a+b"},
                                           {"a+b", true, "a b"},
                                           {"%41", false, "A"},
                                           {"%zz", false, std::nullopt},
                                           {"%2", false, std::nullopt},
                                           {"%", true, std::nullopt},
                                           {"a%4", true, std::nullopt},
                                           {"%4g", true, std::nullopt}})
        EXPECT_EQ(percentDecode(c.in, c.plusIsSpace), c.out) << c.in;
}

TEST(Forms, EncodeJoinsEscapedPairsInOrder) {
    EXPECT_EQ(formEncode({{"a", "1"}, {"b c", ""}}), "a=1&b%20c=");
    EXPECT_EQ(formEncode({}), "");
    EXPECT_EQ(formEncode({{"image", "iVBOR+/w=="}, {"type", "base64"}}),
              "image=iVBOR%2B%2Fw%3D%3D&type=base64");
    platform::FormFields fields = {{"note", "a b&c=\xC3\xA9"}, {"x", "1"}, {"note", "2"}};
    EXPECT_EQ(parseForm(formEncode(fields)), fields);
}

TEST(Forms, DecodingAndEscapes) {
    auto f = parseForm("a=1&b=x+y%2Bz&&empty=&flag&a=2");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->size(), 5u);
    EXPECT_EQ(*formValue(*f, "a"), "1");  // the first of two
    EXPECT_EQ(*formValue(*f, "b"), "x y+z");
    EXPECT_EQ(*formValue(*f, "empty"), "");
    EXPECT_EQ(*formValue(*f, "flag"), "");
    EXPECT_EQ(formValue(*f, "missing"), nullptr);
    EXPECT_EQ(parseForm(""), platform::FormFields{});
    EXPECT_FALSE(parseForm("a=%zz"));
    EXPECT_FALSE(parseForm("a=%2"));
    EXPECT_FALSE(parseForm("ok=1&bad%=2"));
}

}  // namespace
