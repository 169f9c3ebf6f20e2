/*
 * Checks the text form of pictures, from splitting a string into pieces to rebuilding a texture
 * from the joined pieces. Lengths are counted in UTF-16 units although the strings hold UTF-8, so
 * the helpers measure pieces in units and join them as bytes. The last tests cover null pictures
 * and texts that hold no picture, which still give a small texture and not null.
 */
#include "services/pictures/texture_serializer.h"

#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "platform/base/utf.h"

using platform::Color32;
using platform::Texture;

namespace {

std::string join(const std::vector<std::string>& pieces) {
    std::string all;
    for (const auto& p : pieces) all += p;
    return all;
}

std::vector<size_t> unitLengths(const std::vector<std::string>& pieces) {
    std::vector<size_t> lengths;
    for (const auto& p : pieces) lengths.push_back(platform::utf16Length(p));
    return lengths;
}

// Alpha falls with x and y, so a lost alpha channel shows up too. Red and green stay within a byte
// up to 7 columns and 5 rows; beyond that they wrap.
Texture pattern(int w, int h) {
    Texture t(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t.setPixel(x, y,
                       Color32{static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 60), 200,
                               static_cast<uint8_t>(255 - x - y)});
    return t;
}

TEST(SplitBy, PiecesOfTheGivenLength) {
    struct Case {
        std::string text;
        int chunk;
        std::vector<size_t> lengths;
    };
    // The last case has three letters of two bytes each but one unit each, so pieces of 2 units
    // give lengths 2 and 1. An empty text gives no piece at all.
    for (const auto& c : std::vector<Case>{{"0123456789", 4, {4, 4, 2}},
                                           {"0123456789", 10, {10}},
                                           {"0123456789", 25, {10}},
                                           {"0123456789", 1, std::vector<size_t>(10, 1)},
                                           {"", 3, {}},
                                           {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, {2, 1}}}) {
        auto pieces = TextureSerializer::SplitBy(c.text, c.chunk).ToVector();
        EXPECT_EQ(unitLengths(pieces), c.lengths) << c.text << " / " << c.chunk;
        EXPECT_EQ(join(pieces), c.text);
    }
}

TEST(SplitBy, EachWalkStartsAgainAndPairsStayWhole) {
    // The third unit would cut the surrogate pair in half, so the first piece grows to 4 units.
    // The literal is broken before "cd" because c and d are hex digits and would be read as part
    // of the \x80 escape.
    auto seq = TextureSerializer::SplitBy(
        "ab\xF0\x9F\x98\x80"
        "cd",
        3);  // units: a b [pair] c d
    EXPECT_EQ(seq.ToVector(), (std::vector<std::string>{"ab\xF0\x9F\x98\x80", "cd"}));
    EXPECT_EQ(seq.ToVector(), (std::vector<std::string>{"ab\xF0\x9F\x98\x80", "cd"}));
    size_t count = 0;
    for (const auto& piece : seq) count += !piece.empty();
    EXPECT_EQ(count, 2u);
}

TEST(SplitBy, PieceLengthBelowOneTakenAsOne) {
    platform::Log::setQuiet(true);
    EXPECT_EQ(TextureSerializer::SplitBy("abc", 0).ToVector(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(TextForm, EveryByteComesBack) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    std::string text = TextureSerializer::BytesToText(all);
    // Byte 0 is among them, so the text has to be handled by its length and not as a C string.
    EXPECT_EQ(platform::utf16Length(text), 256u);  // one unit per byte
    std::vector<uint8_t> back;
    ASSERT_TRUE(TextureSerializer::TextToBytes(text, back));
    EXPECT_EQ(back, all);
    // In turn: a character above 255, a lead byte with nothing after it, one followed by a plain
    // letter, the first character past 255, and a byte that UTF-8 does not use.
    for (const char* bad : {"\xE2\x82\xAC", "\xC3",
                            "\xC3"
                            "a",
                            "\xC4\x80", "\xFF"})
        EXPECT_FALSE(TextureSerializer::TextToBytes(bad, back)) << bad;
}

TEST(TextForm, PictureThroughPiecesAndBack) {
    Texture picture = pattern(5, 3);
    auto pieces = TextureSerializer::Texture2DToString(&picture, 16);
    ASSERT_GT(pieces.size(), 1u);
    // The last piece is left out, as it holds the remainder and may be shorter.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_EQ(platform::utf16Length(pieces[i]), 16u);
    auto back = TextureSerializer::StringToTexture2D(join(pieces));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width(), 5);
    EXPECT_EQ(back->height(), 3);
    EXPECT_EQ(back->getPixels32(), picture.getPixels32());
    EXPECT_GT(back->version(), 0u);  // applied
}

TEST(TextForm, NullPictureIsAPlaceholder) {
    auto back =
        TextureSerializer::StringToTexture2D(join(TextureSerializer::Texture2DToString(nullptr, 100)));
    EXPECT_EQ(back->width(), 10);
    EXPECT_EQ(back->height(), 10);
}

TEST(TextForm, EmptyAndBadTexts) {
    platform::Log::setQuiet(true);
    auto empty = TextureSerializer::StringToTexture2D("");
    EXPECT_EQ(empty->width(), 10);
    EXPECT_EQ(empty->height(), 10);
    // The first text turns into bytes but they are no picture; the second already fails as bytes.
    // Both give a 1x1 texture, unlike the 10x10 one for an empty text.
    for (const char* bad : {"not a picture", "\xE2\x82\xAC"}) {
        auto t = TextureSerializer::StringToTexture2D(bad);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width(), 1) << bad;
        EXPECT_EQ(t->height(), 1) << bad;
    }
}

}  // namespace
