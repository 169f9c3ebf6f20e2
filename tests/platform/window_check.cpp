// The window against the offscreen renderer. A virtual X display (Xvfb) runs the game in a
// window with a script that takes a shot; the window's pixels are read back from the X
// screen while it shows the frame, and compared with the shot the headless run of the same
// script takes. Skipped when Xvfb is not installed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Color32;
using platform::Texture;

namespace {

std::optional<fs::path> findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        fs::path p = fs::path(dirs.substr(start, end - start)) / name;
        if (!p.empty() && access(p.c_str(), X_OK) == 0) return p;
        start = end + 1;
    }
    return std::nullopt;
}

// A child process, ended (SIGTERM, then SIGKILL) when the handle goes.
class Process {
public:
    Process(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            bool replaced = false;
            for (auto& x : extraEnv)
                if (kv.substr(0, kv.find('=') + 1) == x.substr(0, x.find('=') + 1)) replaced = true;
            if (!replaced) env.push_back(kv);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    }
    ~Process() {
        if (pid_ <= 0 || exited_) return;
        kill(pid_, SIGTERM);
        if (!wait(3s)) {
            kill(pid_, SIGKILL);
            wait(3s);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    // The exit code, or nothing when it still runs after `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout) {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (!exited_) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (r < 0 || std::chrono::steady_clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
        return code_;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int code_ = 0;
};

// Xvfb on a display it picks itself (-displayfd): the display name once it accepts clients.
struct VirtualDisplay {
    std::unique_ptr<Process> server;
    std::string name;
};
std::optional<VirtualDisplay> startXvfb(const fs::path& xvfb) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    VirtualDisplay d;
    d.server = std::make_unique<Process>(
        std::vector<std::string>{xvfb.string(), "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp", "-noreset"},
        std::vector<std::string>{});
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
        char buf[16];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (!d.server->started() || number.find('\n') == std::string::npos) return std::nullopt;
    d.name = ":" + number.substr(0, number.find('\n'));
    return d;
}

// Each 2 x 2 block averaged: the canvas at the window's half size.
std::shared_ptr<Texture> halve(const Texture& t) {
    auto out = std::make_shared<Texture>(t.width() / 2, t.height() / 2);
    for (int y = 0; y < out->height(); ++y)
        for (int x = 0; x < out->width(); ++x) {
            int r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; ++k) {
                Color32 c = t.getPixel(2 * x + k % 2, 2 * y + k / 2);
                r += c.r;
                g += c.g;
                b += c.b;
            }
            out->setPixel(x, y,
                          Color32{static_cast<uint8_t>((r + 2) / 4), static_cast<uint8_t>((g + 2) / 4),
                                  static_cast<uint8_t>((b + 2) / 4), 255});
        }
    return out;
}

struct Difference {
    double mean = 0;      // per channel, 0..255
    double farShare = 0;  // share of pixels with a channel off by more than 48
};
Difference compare(const Texture& a, const Texture& b) {
    Difference d;
    long long sum = 0, far = 0, n = static_cast<long long>(a.width()) * a.height();
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            Color32 p = a.getPixel(x, y), q = b.getPixel(x, y);
            int dr = std::abs(p.r - q.r), dg = std::abs(p.g - q.g), db = std::abs(p.b - q.b);
            sum += dr + dg + db;
            far += std::max({dr, dg, db}) > 48;
        }
    d.mean = static_cast<double>(sum) / (3.0 * n);
    d.farShare = static_cast<double>(far) / n;
    return d;
}

class WindowCheck : public ::testing::Test {
protected:
    void SetUp() override {
        xvfb_ = findProgram("Xvfb");
        if (!xvfb_) GTEST_SKIP() << "Xvfb is not installed";
        dir_ = fs::temp_directory_path() / ("bf_window_check_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        // No embedded hub and no game server: the frame does not depend on a network.
        std::ofstream(dir_ / "settings.toml") << "[hub]\nembedded = false\n[game_server]\nport = 9\n";
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    std::vector<std::string> game(const std::string& script, bool headless) {
        std::vector<std::string> a{BF_GAME_PROGRAM,
                                   "--content",
                                   BF_TEST_FIXTURES,
                                   "--scene",
                                   "WindowCheck",
                                   "--script",
                                   script,
                                   "--settings",
                                   (dir_ / "settings.toml").string(),
                                   "--data-dir",
                                   (dir_ / (headless ? "data-headless" : "data-window")).string(),
                                   "--log",
                                   (dir_ / (headless ? "headless.log" : "window.log")).string()};
        if (headless) a.push_back("--headless");
        return a;
    }
    std::string script(const std::string& name, const fs::path& shot, const char* after) {
        fs::path p = dir_ / name;
        std::ofstream(p) << "frames 10\nshot " << shot.string() << "\n" << after;
        return p.string();
    }
    std::optional<fs::path> xvfb_;
    fs::path dir_;
};

TEST_F(WindowCheck, TheWindowShowsWhatTheHeadlessShotHolds) {
    auto display = startXvfb(*xvfb_);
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
