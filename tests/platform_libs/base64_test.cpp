#include "platform/base/base64.h"

#include <gtest/gtest.h>

namespace {

using platform::base64Decode;
using platform::base64Encode;

TEST(Base64, KnownVectors) {
    // RFC 4648 section 10, plus bytes that use + and /.
    struct Case { std::string bytes, text; };
    for (const auto& c : std::vector<Case>{{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
                                           {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                           {"foobar", "Zm9vYmFy"}, {"\xFB\xFF\xBF", "+/+/"},
                                           {std::string("\0\0", 2), "AAA="}}) {
        EXPECT_EQ(base64Encode(c.bytes), c.text);
        auto back = base64Decode(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(std::string(back->begin(), back->end()), c.bytes);
    }
}

TEST(Base64, EveryByteRoundTripsWithoutLineBreaks) {
    std::vector<uint8_t> all(1000);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i * 7);
    std::string text = base64Encode(all);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.size(), 1336u);
    EXPECT_EQ(base64Decode(text), all);
}

TEST(Base64, RejectsBadInput) {
    for (const char* bad : {"Zg", "Zg=", "Zm9", "Z===", "====", "Zg==Zg==", "Zm9v\n", " Zm9v", "Zm-v",
                            "Zm_v", "Zh==", "Zm9=", "Zm=v", "=Zm9"})
        EXPECT_FALSE(base64Decode(bad)) << bad;
}

}  // namespace
