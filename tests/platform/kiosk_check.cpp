// Kiosk mode on a bare X server (Xvfb, no window manager), on a portrait and a landscape screen:
// the game covers the screen with the whole canvas letterboxed in it (the grabbed screen against
// the headless shot of the same script), the cursor is hidden, Escape and a close request do
// nothing, and the exit chord ends the run. Plain --fullscreen shows the same picture and closes
// when asked. Skipped when Xvfb is missing or does not start.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/letterbox.h"
#include "platform/io/texture.h"
#include "x_screen.h"
#include "x_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Color32;
using platform::Texture;

namespace {

std::shared_ptr<Texture> crop(const Texture& t, int x, int y, int width, int height) {
    auto out = std::make_shared<Texture>(width, height);
    for (int v = 0; v < height; ++v)
        for (int u = 0; u < width; ++u) out->setPixel(u, v, t.getPixel(x + u, y + v));
    return out;
}

// The brightest channel of any pixel in the columns [x0, x1) and rows [y0, y1).
int brightest(const Texture& t, int x0, int x1, int y0, int y1) {
    int most = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Color32 c = t.getPixel(x, y);
            most = std::max({most, int(c.r), int(c.g), int(c.b)});
        }
    return most;
}

std::string readText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Screen {
    const char* name;
    int width, height;
    bool kiosk;  // else plain --fullscreen: the same picture, the cursor and the close as usual
};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

class KioskCheck : public ::testing::TestWithParam<Screen> {
protected:
    void SetUp() override {
        xvfb_ = findProgram("Xvfb");
        if (!xvfb_) GTEST_SKIP() << "Xvfb is not installed";
        folder_ = std::make_unique<CheckFolder>(std::string("bf_kiosk_check_") + GetParam().name);
        dir_ = folder_->dir();
    }
    void TearDown() override {
        if (folder_) folder_->keep = HasFailure();
    }
    std::vector<std::string> game(const std::string& script, bool headless) {
        return folder_->game(script, headless ? "headless" : "kiosk",
                             headless ? "--headless" : (GetParam().kiosk ? "--kiosk" : "--fullscreen"));
    }
    std::string script(const std::string& name, const fs::path& shot, const char* after) {
        return folder_->script(name, shot, after);
    }
    std::optional<fs::path> xvfb_;
    std::unique_ptr<CheckFolder> folder_;
    fs::path dir_;
};

TEST_P(KioskCheck, CoversTheScreenLetterboxedAndEndsAsItsModeSays) {
    const Screen screen = GetParam();
    auto display =
        startXvfb(*xvfb_, std::to_string(screen.width) + "x" + std::to_string(screen.height) + "x24");
    if (!display) GTEST_SKIP() << "Xvfb did not start";
    // The bare server's cursor shows, so a hidden one below is the game's doing.
    auto bare = cursorHiddenAt(display->name, screen.width / 2, screen.height / 2);
    if (!bare) GTEST_SKIP() << "the X server's cursor cannot be read (no XFIXES)";
    EXPECT_FALSE(*bare);

    fs::path kioskShot = dir_ / "kiosk.png", headlessShot = dir_ / "headless.png";
    Process kiosk(game(script("kiosk.txt", kioskShot, "wait 60s\n"), false),
                  {"DISPLAY=" + display->name, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(kiosk.started());
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(kioskShot) && std::chrono::steady_clock::now() < deadline) {
        ASSERT_FALSE(kiosk.wait(0ms).has_value())
            << "the kiosk run ended early; see " << (dir_ / "kiosk.log");
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(fs::exists(kioskShot)) << "no shot from the kiosk run";
    std::this_thread::sleep_for(500ms);  // a few more presented frames of the same still scene
    auto grabbed = grabScreen(display->name);
    ASSERT_TRUE(grabbed);
    if (screen.kiosk) {
        EXPECT_EQ(cursorHiddenAt(display->name, screen.width / 2, screen.height / 2),
                  std::optional<bool>(true));
        // Escape and a window manager's close request leave it running; the chord ends it.
        EXPECT_TRUE(pressChord(display->name, {"Escape"}));
        EXPECT_TRUE(requestClose(display->name, "Brightfield"));
        EXPECT_FALSE(kiosk.wait(1500ms).has_value()) << "the kiosk closed on Escape or a close request";
        EXPECT_TRUE(pressChord(display->name, {"Control_L", "Alt_L", "Shift_L", "q"}));
        EXPECT_TRUE(kiosk.wait(10s).has_value()) << "the exit chord did not end the kiosk";
        const std::string log = readText(dir_ / "kiosk.log");
        EXPECT_NE(log.find("Kiosk: Escape is ignored"), std::string::npos);
        EXPECT_NE(log.find("Kiosk: the window close is ignored"), std::string::npos);
        EXPECT_NE(log.find("Kiosk: the exit chord ends the run"), std::string::npos);
    } else {
        EXPECT_TRUE(requestClose(display->name, "Brightfield"));
        EXPECT_TRUE(kiosk.wait(10s).has_value()) << "a fullscreen game outside a kiosk closes as asked";
    }

    Process headlessRun(game(script("headless.txt", headlessShot, ""), true),
                        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(headlessRun.wait(60s), std::optional<int>(0));
    auto headless = Texture::loadFile(headlessShot.string());
    ASSERT_TRUE(headless);

    // The whole canvas in the largest centred box of its proportions, black bars elsewhere.
    ASSERT_EQ(grabbed->width(), screen.width);
    ASSERT_EQ(grabbed->height(), screen.height);
    auto box = platform::Letterbox::fit(float(screen.width), float(screen.height));
    const int x0 = int(std::lround(box.x)), y0 = int(std::lround(box.y));
    const int w = int(std::lround(box.width)), h = int(std::lround(box.height));
    // Texture rows go bottom first; the box is centred, so its bottom row is y0 from the bottom too.
    Difference shown = compare(*crop(*grabbed, x0, y0, w, h), *resample(*headless, w, h));
    std::printf("%s screen vs headless: box %d,%d %dx%d, mean %.3f, far %.4f\n", screen.name, x0, y0, w, h,
                shown.mean, shown.farShare);
    EXPECT_LT(shown.mean, 3.0);
    EXPECT_LT(shown.farShare, 0.02);
    if (x0 > 2) {
        EXPECT_LE(brightest(*grabbed, 0, x0 - 2, 0, screen.height), 4) << "the left bar is not black";
        EXPECT_LE(brightest(*grabbed, x0 + w + 2, screen.width, 0, screen.height), 4) << "the right bar";
    }
    if (y0 > 2) {
        EXPECT_LE(brightest(*grabbed, 0, screen.width, 0, y0 - 2), 4) << "the bottom bar is not black";
        EXPECT_LE(brightest(*grabbed, 0, screen.width, y0 + h + 2, screen.height), 4) << "the top bar";
    }
    if (HasFailure()) {
        grabbed->apply();
        auto png = grabbed->encodePNG();
        std::ofstream(dir_ / "grabbed.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        ADD_FAILURE() << "pictures and logs kept in " << dir_;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, KioskCheck,
                         ::testing::Values(Screen{"portrait", 1080, 1920, true},
                                           Screen{"landscape", 1920, 1080, true},
                                           Screen{"landscapeFullscreen", 1920, 1080, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
