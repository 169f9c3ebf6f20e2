// The figures' art as the game draws it (the rendered pictures of the content build): every
// part of a body, an outfit or a story figure lies inside its picture, so no hand or sleeve
// is cut by the picture's edge. The side edges stay clear; the bottom edge only cuts the
// torso, which is drawn as a bust, so the bottom row holds at most one run of paint.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/io/png.h"

namespace {

namespace fs = std::filesystem;

const fs::path kArt = fs::path(BF_BUILT_CONTENT) / "art";

bool isFigure(const std::string& name) {
    for (const char* prefix : {"body_", "cloth_", "figure_"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

std::vector<fs::path> figureArt() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kArt))
        if (entry.path().extension() == ".png" && isFigure(entry.path().stem().string()))
            files.push_back(entry.path());
    return files;
}

TEST(FigureArt, EveryHandAndSleeveLiesInsideItsPicture) {
    const auto files = figureArt();
    ASSERT_GE(files.size(), 10u) << "the figures' art was not found in " << kArt;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const auto picture = platform::image::decode(bytes);
        ASSERT_TRUE(picture && picture->channels == 4) << file;
        const int w = picture->width, h = picture->height;
        auto painted = [&](int x, int y) { return picture->pixels[(size_t(y) * w + x) * 4 + 3] > 8; };
        int sidePaint = 0;
        for (int y = 0; y < h; ++y) sidePaint += painted(0, y) + painted(w - 1, y);
        EXPECT_EQ(sidePaint, 0) << file.filename() << ": painted at a side edge";
        int runs = 0;
        for (int x = 0; x < w; ++x)
            if (painted(x, h - 1) && (x == 0 || !painted(x - 1, h - 1))) ++runs;
        EXPECT_LE(runs, 1) << file.filename() << ": " << runs << " shapes cut by the bottom edge";
    }
}

}  // namespace
