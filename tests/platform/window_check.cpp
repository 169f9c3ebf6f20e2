// The window against the offscreen renderer. A virtual X display (Xvfb) runs the game in a
// window with a script that takes a shot; the window's pixels are read back from the X
// screen while it shows the frame, and compared with the shot the headless run of the same
// script takes. Skipped when Xvfb is not installed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/io/texture.h"
#include "x_screen.h"
#include "x_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Color32;
using platform::Texture;

namespace {

class WindowCheck : public ::testing::Test {
protected:
    void SetUp() override {
        xvfb_ = findProgram("Xvfb");
        if (!xvfb_) GTEST_SKIP() << "Xvfb is not installed";
        folder_ = std::make_unique<CheckFolder>("bf_window_check");
        dir_ = folder_->dir();
    }
    std::vector<std::string> game(const std::string& script, bool headless) {
        return folder_->game(script, headless ? "headless" : "window", headless ? "--headless" : "");
    }
    std::string script(const std::string& name, const fs::path& shot, const char* after) {
        return folder_->script(name, shot, after);
    }
    std::optional<fs::path> xvfb_;
    std::unique_ptr<CheckFolder> folder_;
    fs::path dir_;
};

TEST_F(WindowCheck, TheWindowShowsWhatTheHeadlessShotHolds) {
    auto display = startXvfb(*xvfb_, "1280x1024x24");
    if (!display) GTEST_SKIP() << "Xvfb did not start";

    // The window run waits after its shot, so the window is grabbed while it shows that frame.
    fs::path windowShot = dir_ / "window.png", headlessShot = dir_ / "headless.png";
    auto windowRun = std::make_unique<Process>(
        game(script("window.txt", windowShot, "wait 20s\n"), false),
        std::vector<std::string>{"DISPLAY=" + display->name, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(windowRun->started());
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(windowShot) && std::chrono::steady_clock::now() < deadline) {
        ASSERT_FALSE(windowRun->wait(0ms).has_value())
            << "the window run ended early; see " << (dir_ / "window.log");
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(fs::exists(windowShot)) << "no shot from the window run";
    std::this_thread::sleep_for(500ms);  // a few more presented frames of the same still scene
    auto grabbed = grabWindow(display->name, "Brightfield");
    windowRun.reset();  // closes the window (SDL turns the signal into a quit)
    ASSERT_TRUE(grabbed) << "no window titled Brightfield on " << display->name;

    Process headlessRun(game(script("headless.txt", headlessShot, ""), true),
                        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(headlessRun.wait(60s), std::optional<int>(0));

    auto headless = Texture::loadFile(headlessShot.string());
    auto canvas = Texture::loadFile(windowShot.string());
    ASSERT_TRUE(headless && canvas);
    ASSERT_EQ(headless->width(), 1080);
    ASSERT_EQ(headless->height(), 1920);
    ASSERT_EQ(canvas->width(), 1080);
    ASSERT_EQ(canvas->height(), 1920);

    // The window's canvas (drawn by its own renderer) before scaling: the same pixels but for
    // sampling at the edges of turned pictures and mask outlines.
    Difference full = compare(*canvas, *headless);
    EXPECT_LT(full.mean, 0.5);
    EXPECT_LT(full.farShare, 0.003);

    // The window (540 x 960, the canvas halved and smoothed) against the halved headless shot.
    ASSERT_EQ(grabbed->width(), 540);
    ASSERT_EQ(grabbed->height(), 960);
    Difference shown = compare(*grabbed, *halve(*headless));
    EXPECT_LT(shown.mean, 1.0);
    EXPECT_LT(shown.farShare, 0.003);
    std::printf(
        "window canvas vs headless: mean %.3f, far %.4f; window vs halved headless: mean %.3f, far %.4f\n",
        full.mean, full.farShare, shown.mean, shown.farShare);
    if (HasFailure()) {
        grabbed->apply();
        auto png = grabbed->encodePNG();
        std::ofstream(fs::temp_directory_path() / "bf_window_check_grab.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        fs::copy_file(headlessShot, fs::temp_directory_path() / "bf_window_check_headless.png",
                      fs::copy_options::overwrite_existing);
        ADD_FAILURE() << "pictures kept in " << fs::temp_directory_path() << ": mean " << shown.mean
                      << ", far " << shown.farShare << "; canvas mean " << full.mean << ", far "
                      << full.farShare;
    }
}

}  // namespace
