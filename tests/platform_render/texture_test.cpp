/*
 * Checks pixel storage, colour conversion and picture decoding against small images whose contents
 * can be worked out by hand. Most pictures come from pattern(), whose values depend on x and y, so
 * a flipped, shifted or swapped result shows up. Coordinates passed to the texture start at the
 * bottom left, while PNG files and screen images start with the top row, and several tests pin
 * down that flip. Two ways of reading a file are covered: loadFile decodes at once, while openFile
 * reads the header and decodes when pixels are first needed. The log and the decode counter are
 * shared by the whole process, so tests clear the log or compare with an earlier count where that
 * matters.
 */
#include "platform/io/texture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/base/color.h"
#include "platform/base/log.h"

using platform::Color;
using platform::Color32;
using platform::Texture;

namespace {

// One input and its expected colour; an empty optional means the text must be refused.
struct HexCase {
    const char* text;
    std::optional<Color32> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HexCase. It makes a failing case show its text instead of raw bytes.
void PrintTo(const HexCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class HexParse : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexParse, ParsesTheHexForms) {
    const auto& c = GetParam();
    auto got = platform::hexToColor32(c.text);
    // Fatal on purpose: if only one side held a value, reading *c.expected below could touch an
    // empty optional.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (got) {
        EXPECT_EQ(*got, *c.expected) << c.text;
    }
}

// Short forms double each digit, so #F0A8 gives FF, 00, AA, 88, and a form without alpha gets FF.
// The refused texts lack the #, have a digit count other than 3, 4, 6 or 8, or contain a letter
// that is not a hex digit.
INSTANTIATE_TEST_SUITE_P(Colors, HexParse,
                         ::testing::Values(HexCase{"#0068A6", Color32{0x00, 0x68, 0xA6, 0xFF}},
                                           HexCase{"#00000000", Color32{0, 0, 0, 0}},
                                           HexCase{"#ff8000cc", Color32{0xFF, 0x80, 0x00, 0xCC}},
                                           HexCase{"#F0A", Color32{0xFF, 0x00, 0xAA, 0xFF}},
                                           HexCase{"#F0A8", Color32{0xFF, 0x00, 0xAA, 0x88}},
                                           HexCase{"0068A6", std::nullopt}, HexCase{"#0068A", std::nullopt},
                                           HexCase{"#GG0000", std::nullopt}, HexCase{"#", std::nullopt},
                                           HexCase{"", std::nullopt}, HexCase{"#123456789", std::nullopt}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ColorTest, NamesAndConversions) {
    EXPECT_EQ(Color::parse("red"), (Color{1, 0, 0, 1}));
    EXPECT_EQ(Color::parse("white"), Color::white());
    EXPECT_EQ(Color::parse("#000000"), Color::black());
    // Names are matched with their case, unlike hex digits.
    EXPECT_FALSE(Color::parse("Red").has_value());
    EXPECT_FALSE(Color::parse("notacolor").has_value());
    // 0.5 * 255 = 127.5 rounds up to 128, and the alpha of 2 is clamped to 1 before it becomes
    // 255.
    EXPECT_EQ((Color{1, 0.5f, 0, 2}).to32(), (Color32{255, 128, 0, 255}));
    // The way back divides by 255: 51 / 255 = 0.2.
    EXPECT_EQ(Color::from32({255, 0, 51, 0}), (Color{1, 0, 0.2f, 0}));
}

// Fills a texture with values that differ by position; pixel (2, 1) becomes {80, 60, 3, 198}. The
// casts wrap modulo 256, so at width 64 the red of x = 7 is 280 - 256 = 24. An RGB24 texture drops
// the alpha.
Texture pattern(int w, int h, Texture::Format f) {
    Texture t(w, h, f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t.setPixel(x, y, {uint8_t(x * 40), uint8_t(y * 60), uint8_t(x + y), uint8_t(200 - x)});
    return t;
}

TEST(TextureTest, StartsTransparentAndClampsReads) {
    Texture t(3, 2);
    EXPECT_EQ(t.getPixel(1, 1), (Color32{0, 0, 0, 0}));
    t.setPixel(2, 1, {1, 2, 3, 4});
    t.setPixel(5, 5, {9, 9, 9, 9});  // ignored
    EXPECT_EQ(t.getPixel(2, 1), (Color32{1, 2, 3, 4}));
    // Reads clamp to the nearest edge, so (10, 10) returns the pixel at (2, 1), whereas the write
    // outside the picture above changed nothing.
    EXPECT_EQ(t.getPixel(10, 10), (Color32{1, 2, 3, 4}));
    // Zero and negative sizes are raised to 1, so a texture has at least one pixel.
    EXPECT_EQ(Texture(0, -3).width(), 1);
}

TEST(TextureTest, PixelsAreStoredBottomRowFirst) {
    Texture t(2, 2);
    t.setPixel(0, 0, {255, 0, 0, 255});  // bottom-left
    t.setPixel(1, 1, {0, 0, 255, 255});  // top-right
    EXPECT_EQ(t.data()[0], 255);
    EXPECT_EQ(t.getPixels32()[0], (Color32{255, 0, 0, 255}));
    EXPECT_EQ(t.getPixels32()[3], (Color32{0, 0, 255, 255}));

    // In the PNG the top row comes first: the blue pixel sits at the file's top right.
    auto png = t.encodePNG();
    // SDL does not copy this memory, so png has to outlive the load. The 1 passed to IMG_Load_RW
    // makes it close rw, even when loading fails.
    SDL_RWops* rw = SDL_RWFromConstMem(png.data(), int(png.size()));
    SDL_Surface* loaded = IMG_Load_RW(rw, 1);
    ASSERT_NE(loaded, nullptr);
    // The decoder may choose another pixel layout; converting to RGBA32 fixes the byte order as R,
    // G, B, A, which the offsets below depend on.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(s, nullptr);
    const auto* p = static_cast<const uint8_t*>(s->pixels);
    // The second pixel of the first row starts at byte 4, and blue is its third byte. The next row
    // is reached through pitch, because SDL may pad rows.
    EXPECT_EQ(p[4 + 2], 255);         // (1, top) blue
    EXPECT_EQ(p[s->pitch + 0], 255);  // (0, bottom) red
    SDL_FreeSurface(s);
}

TEST(TextureTest, ApplyBumpsTheVersion) {
    Texture t(1, 1);
    auto v = t.version();
    t.apply();
    t.apply();
    // Each apply() counts, even with no pixel changed in between.
    EXPECT_EQ(t.version(), v + 2);
}

TEST(TextureTest, PngRoundTripKeepsEveryPixel) {
    for (auto format : {Texture::RGBA32, Texture::RGB24}) {
        Texture src = pattern(5, 3, format);
        auto png = src.encodePNG();
        ASSERT_FALSE(png.empty());
        // Starts at another size so that the load has to replace the dimensions as well as the
        // pixels.
        Texture back(1, 1);
        ASSERT_TRUE(back.loadImage(png));
        EXPECT_EQ(back.width(), 5);
        EXPECT_EQ(back.height(), 3);
        // Also holds for RGB24, since both sides then read alpha as 255.
        EXPECT_EQ(back.getPixels32(), src.getPixels32());
    }
}

TEST(TextureTest, Rgb24ReadsOpaqueAndKeepsColours) {
    Texture t(2, 1, Texture::RGB24);
    // Two pixels of three bytes, with no padding to a multiple of four.
    EXPECT_EQ(t.stride(), 6);
    t.setPixel(1, 0, {10, 20, 30, 40});
    EXPECT_EQ(t.getPixel(1, 0), (Color32{10, 20, 30, 255}));
    std::vector<Color32> px{{1, 2, 3, 0}, {4, 5, 6, 0}};
    ASSERT_TRUE(t.setPixels32(px));
    EXPECT_EQ(t.getPixels32()[1], (Color32{4, 5, 6, 255}));
}

TEST(TextureTest, SetPixels32RejectsAWrongCount) {
    Texture t(2, 2);
    std::vector<Color32> px(3);
    // Four pixels are needed and three are given.
    EXPECT_FALSE(t.setPixels32(px));
    EXPECT_TRUE(platform::Log::contains("Texture.setPixels32"));
}

TEST(TextureTest, JpegDecodesToRgb24) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 200, 40, 40));
    // The process id keeps test programs running at the same time from writing the same file.
    auto path =
        (std::filesystem::temp_directory_path() / ("bf_texture_" + std::to_string(::getpid()) + ".jpg"))
            .string();
    ASSERT_EQ(IMG_SaveJPG(s, path.c_str(), 95), 0);
    SDL_FreeSurface(s);
    auto t = Texture::loadFile(path);
    // Removed before the assertions so that a failure leaves no file behind. The reads below still
    // work because loadFile has already decoded the pixels.
    std::filesystem::remove(path);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->format(), Texture::RGB24);
    EXPECT_EQ(t->width(), 16);
    EXPECT_EQ(t->height(), 8);
    auto c = t->getPixel(8, 4);
    // JPEG is lossy, so even a flat colour may come back slightly changed.
    EXPECT_NEAR(c.r, 200, 6);
    EXPECT_NEAR(c.g, 40, 6);
    EXPECT_GE(t->version(), 1u);
}

TEST(TextureTest, UndecodableDataLeavesTheTextureAlone) {
    Texture t(3, 3);
    t.setPixel(0, 0, {1, 1, 1, 1});
    // Each entry stops decoding at a different stage, from no bytes at all to a valid signature
    // with an unusable rest. The oversized header claims 2147483647 pixels in each direction, far
    // more than could be allocated.
    const std::vector<std::vector<uint8_t>> garbage = {
        {},
        {'h', 'e', 'l', 'l', 'o'},
        {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},  // signature only
        {0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A, 0,    0, 0, 13, 'I', 'H', 'D',
         'R',  0x7f, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff, 8, 6, 0,  0,   0},  // absurd size
        {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'},                  // cut JPEG
    };
    for (const auto& g : garbage) {
        EXPECT_FALSE(t.loadImage(g));
        EXPECT_EQ(t.width(), 3);
        EXPECT_EQ(t.getPixel(0, 0), (Color32{1, 1, 1, 1}));
    }
    // A real PNG with its data cut off.
    auto png = pattern(20, 20, Texture::RGBA32).encodePNG();
    // The first half still holds the signature and header, so the failure comes from the missing
    // image data.
    png.resize(png.size() / 2);
    EXPECT_FALSE(t.loadImage(png));
}

TEST(TextureTest, APngWhoseChunkRunsPastTheEndIsRefusedAndTrailingBytesAreNot) {
    // Pictures whose chunks claim more than the bytes hold are refused before decoding (the
    // seed fuzz/corpus/image/png_idat_past_the_end.png took libpng 86 s); bytes after the
    // final chunk are no reason to refuse one.
    auto png = pattern(64, 64, Texture::RGBA32).encodePNG();
    auto idat = std::search(png.begin(), png.end(), std::begin("IDAT"), std::begin("IDAT") + 4);
    ASSERT_NE(idat, png.end());
    Texture t(3, 3);
    auto longer = png;
    // A PNG chunk stores its length in the four big-endian bytes before its type. Two bytes before
    // IDAT is therefore the digit worth 256, and 0xC0 * 256 = 49152. The offset is computed from
    // png because idat points into that vector, not into the copy.
    longer[size_t(idat - png.begin()) - 2] = 0xC0;  // the length now claims about 49 KB more
    EXPECT_FALSE(t.loadImage(longer));
    EXPECT_EQ(t.width(), 3);
    // Bytes after IEND change nothing.
    auto trailing = png;
    trailing.insert(trailing.end(), 16, 0xAB);
    ASSERT_TRUE(t.loadImage(trailing));
    EXPECT_EQ(t.width(), 64);
}

TEST(TextureTest, ReadPixelsTakesARectangleOfAScreenImage) {
    // A 4x3 screen image, top row first; the pixel value encodes its bottom-left coordinates.
    const int W = 4, H = 3;
    std::vector<uint8_t> screen(size_t(W) * H * 4);
    for (int top = 0; top < H; ++top)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = screen.data() + (size_t(top) * W + x) * 4;
            p[0] = uint8_t(x);
            // Turns the top-first row into a bottom-first one: with H = 3, row 0 of the buffer is
            // y = 2.
            p[1] = uint8_t(H - 1 - top);
            p[2] = 7;
            p[3] = 255;
        }
    Texture shot(2, 2, Texture::RGB24);
    // The last four numbers are x, y, width and height, with y counted from the bottom. Pixel (0,
    // 0) of the result is thus screen pixel (1, 1).
    shot.readPixels(screen.data(), W, H, W * 4, 1, 1, 2, 2);
    EXPECT_EQ(shot.getPixel(0, 0), (Color32{1, 1, 7, 255}));
    EXPECT_EQ(shot.getPixel(1, 1), (Color32{2, 2, 7, 255}));

    // A rectangle reaching past the screen copies what is there and leaves the rest.
    Texture edge(3, 3, Texture::RGBA32);
    // Columns 2 to 4 and rows 1 to 3 are asked for, but the screen ends at column 3 and row 2.
    // Target (1, 1) maps to (3, 2), which exists; (2, 0) maps to (4, 1) and (0, 2) to (2, 3),
    // which do not, so they stay transparent.
    edge.readPixels(screen.data(), W, H, W * 4, 2, 1, 3, 3);
    EXPECT_EQ(edge.getPixel(1, 1), (Color32{3, 2, 7, 255}));
    EXPECT_EQ(edge.getPixel(2, 0), (Color32{0, 0, 0, 0}));
    EXPECT_EQ(edge.getPixel(0, 2), (Color32{0, 0, 0, 0}));
}

TEST(TextureTest, LoadFileOfAMissingFileLogs) {
    // A quiet log still records its messages, so contains() works afterwards.
    platform::Log::setQuiet(true);
    EXPECT_EQ(Texture::loadFile("/nonexistent/picture.png"), nullptr);
    EXPECT_TRUE(platform::Log::contains("/nonexistent/picture.png"));
}

// A PNG of the pattern in a file of the temporary folder, removed with the object.
struct PictureFile {
    std::string path;
    // The tag separates files made by one process and the process id those of different processes.
    // If the file cannot be created, the error surfaces when the test opens the path.
    explicit PictureFile(const std::vector<uint8_t>& bytes, const std::string& tag) {
        path = (std::filesystem::temp_directory_path() /
                ("bf_texture_" + tag + "_" + std::to_string(::getpid()) + ".png"))
                   .string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    ~PictureFile() { std::filesystem::remove(path); }
};

TEST(TextureTest, AnOpenedFileDecodesOnTheFirstReadAndAgainAfterARelease) {
    const Texture source = pattern(6, 4, Texture::RGBA32);
    // Has to live as long as t may decode, because t goes back to this path after releasing its
    // pixels.
    PictureFile file(source.encodePNG(), "opened");
    // The counter covers the whole process, so only differences from this value mean anything.
    const uint64_t before = Texture::fileDecodes();
    auto t = Texture::openFile(file.path);
    ASSERT_NE(t, nullptr);
    // The header alone: size and format, nothing decoded.
    EXPECT_EQ(t->width(), 6);
    EXPECT_EQ(t->height(), 4);
    EXPECT_EQ(t->format(), Texture::RGBA32);
    EXPECT_GE(t->version(), 1u);
    EXPECT_FALSE(t->pixelsInMemory());
    EXPECT_EQ(Texture::fileDecodes(), before);

    EXPECT_EQ(t->getPixels32(), source.getPixels32());
    EXPECT_TRUE(t->pixelsInMemory());
    EXPECT_EQ(Texture::fileDecodes(), before + 1);
    EXPECT_EQ(t->getPixel(5, 3), source.getPixel(5, 3));  // already in memory: no decoding
    EXPECT_EQ(Texture::fileDecodes(), before + 1);

    const uint64_t version = t->version();
    EXPECT_TRUE(t->releasePixels());
    EXPECT_FALSE(t->pixelsInMemory());
    EXPECT_FALSE(t->releasePixels());  // nothing left to free
    EXPECT_EQ(t->version(), version);  // the same picture: nothing to upload again
    EXPECT_EQ(t->getPixel(2, 1), source.getPixel(2, 1));
    EXPECT_EQ(Texture::fileDecodes(), before + 2);
    EXPECT_EQ(t->encodePNG(), source.encodePNG());
}

TEST(TextureTest, AnEditedOpenedFileKeepsItsPixels) {
    PictureFile file(pattern(4, 4, Texture::RGBA32).encodePNG(), "edited");
    auto t = Texture::openFile(file.path);
    ASSERT_NE(t, nullptr);
    // The first access is a write, yet (2, 2) must still show the file's pixel below, so the file
    // has to be decoded before the write lands.
    t->setPixel(1, 1, {9, 8, 7, 255});
    t->apply();
    // Decoding the file again would lose the edit, so the pixels may not be freed.
    EXPECT_FALSE(t->releasePixels());
    EXPECT_TRUE(t->pixelsInMemory());
    EXPECT_EQ(t->getPixel(1, 1), (Color32{9, 8, 7, 255}));
    EXPECT_EQ(t->getPixel(2, 2), pattern(4, 4, Texture::RGBA32).getPixel(2, 2));
    // A picture made in memory has no file to decode from either.
    Texture made(2, 2);
    EXPECT_FALSE(made.releasePixels());
}

TEST(TextureTest, AnOpenedFileWhoseDataIsBrokenReadsTransparentAtItsHeaderSize) {
    platform::Log::setQuiet(true);
    platform::Log::clear();
    // Inside the image data, past its chunk header: the layout still fits, the data does not.
    auto png = pattern(8, 8, Texture::RGBA32).encodePNG();
    auto idat = std::search(png.begin(), png.end(), std::begin("IDAT"), std::begin("IDAT") + 4);
    ASSERT_NE(idat, png.end());
    // The iterator stands on the chunk type, so offset 4 is the first data byte. Length and type
    // stay intact, which lets openFile accept the file and moves the failure to the first read.
    for (int i = 4; i < 12; ++i) idat[i] ^= 0x5A;
    PictureFile file(png, "broken");
    auto t = Texture::openFile(file.path);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width(), 8);
    const uint64_t before = Texture::fileDecodes();
    EXPECT_EQ(t->getPixels32(), std::vector<Color32>(64, Color32{0, 0, 0, 0}));
    EXPECT_TRUE(platform::Log::contains("could not be decoded"));
    // It is not tried again at every read.
    EXPECT_FALSE(t->releasePixels());
    EXPECT_EQ(t->getPixel(3, 3), (Color32{0, 0, 0, 0}));
    // The failed attempt counts as one decode, and the transparent pixels it left serve the later
    // reads.
    EXPECT_EQ(Texture::fileDecodes(), before + 1);

    // Not a picture at all, or no file: refused when opened.
    PictureFile text(std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}, "text");
    EXPECT_EQ(Texture::openFile(text.path), nullptr);
    EXPECT_TRUE(platform::Log::contains("is not a PNG or JPEG picture"));
    EXPECT_EQ(Texture::openFile("/nonexistent/picture.png"), nullptr);
}

}  // namespace
