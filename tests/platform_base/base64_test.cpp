// Base64 in both alphabets: the RFC 4648 vectors, round trips of every byte, and the
// non-canonical texts each decoder refuses.
#include "platform/base/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::base64Decode;
using platform::base64Encode;
using platform::Base64Padding;
using platform::base64UrlDecode;
using platform::base64UrlEncode;

struct Vector {
    std::string bytes, standard, url;
};

// RFC 4648 section 10, plus bytes that use the two alphabets' last characters.
const std::vector<Vector> kVectors = {
    {"", "", ""},
    {"f", "Zg==", "Zg"},
    {"fo", "Zm8=", "Zm8"},
    {"foo", "Zm9v", "Zm9v"},
    {"foob", "Zm9vYg==", "Zm9vYg"},
    {"fooba", "Zm9vYmE=", "Zm9vYmE"},
    {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
    {"\xFB\xFF\xBF", "+/+/", "-_-_"},
    {"\xFB\xFF", "+/8=", "-_8"},
    {std::string("\0\0", 2), "AAA=", "AAA"},
};

TEST(Base64, KnownVectorsInBothAlphabets) {
    for (const auto& v : kVectors) {
        EXPECT_EQ(base64Encode(v.bytes), v.standard);
        EXPECT_EQ(base64Decode(v.standard), v.bytes) << v.standard;
        EXPECT_EQ(base64Decode(v.standard, Base64Padding::Optional), v.bytes) << v.standard;
        EXPECT_EQ(base64UrlEncode(v.bytes), v.url);
        EXPECT_EQ(base64UrlDecode(v.url), v.bytes) << v.url;
    }
}

TEST(Base64, EveryByteRoundTripsWithoutLineBreaks) {
    std::vector<uint8_t> all(1000);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i * 7);
    const std::string bytes(all.begin(), all.end());
    std::string text = base64Encode(std::span<const uint8_t>(all));
    EXPECT_EQ(text, base64Encode(bytes));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.size(), 1336u);
    EXPECT_EQ(base64Decode(text), bytes);
    for (size_t n = 0; n <= 7; ++n) {  // every length of the last group
        EXPECT_EQ(base64UrlDecode(base64UrlEncode(bytes.substr(0, n))), bytes.substr(0, n)) << n;
        EXPECT_EQ(base64Decode(base64Encode(bytes.substr(0, n))), bytes.substr(0, n)) << n;
    }
}

TEST(Base64, UnpaddedTextIsStandardOnlyWhenPaddingIsOptional) {
    for (const auto& v : kVectors) {
        if (v.standard == v.url) continue;
        std::string unpadded = v.standard.substr(0, v.standard.find('='));
        if (unpadded == v.standard) continue;
        EXPECT_FALSE(base64Decode(unpadded)) << unpadded;
        EXPECT_EQ(base64Decode(unpadded, Base64Padding::Optional), v.bytes) << unpadded;
    }
}

TEST(Base64, RejectsNonCanonicalText) {
    struct Case {
        const char* text;
        bool required, optional;  // accepted with padding required / optional
    };
    for (const auto& c : std::vector<Case>{{"Zg", false, true},
                                           {"Zg=", false, false},
                                           {"Zm9", false, false},
                                           {"Z===", false, false},
                                           {"====", false, false},
                                           {"Zg==Zg==", false, false},
                                           {"Zm9v\n", false, false},
                                           {" Zm9v", false, false},
                                           {"Zm-v", false, false},
                                           {"Zm_v", false, false},
                                           {"Zh==", false, false},
                                           {"Zm9=", false, false},
                                           {"Zm=v", false, false},
                                           {"=Zm9", false, false},
                                           {"Z", false, false},
                                           {"=Zg=", false, false},
                                           {"Zm9v!", false, false},
                                           {"Zh", false, false}}) {
        EXPECT_EQ(base64Decode(c.text).has_value(), c.required) << c.text;
        EXPECT_EQ(base64Decode(c.text, Base64Padding::Optional).has_value(), c.optional) << c.text;
    }
    // base64url: its own alphabet, never padded, canonical last bits.
    for (const char* bad : {"Zg==", "Zm8=", "+/8", "Zm/v", "Z", "Zh", "Zm9v!", "Zm 9v", "Zg="})
        EXPECT_FALSE(base64UrlDecode(bad)) << bad;
}

}  // namespace
