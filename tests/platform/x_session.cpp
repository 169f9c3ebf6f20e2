#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Color32;
using platform::Texture;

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

Process::Process(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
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
Process::~Process() {
    if (pid_ <= 0 || exited_) return;
    kill(pid_, SIGTERM);
    if (!wait(3s)) {
        kill(pid_, SIGKILL);
        wait(3s);
    }
}
std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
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

std::optional<VirtualDisplay> startXvfb(const fs::path& xvfb, const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    VirtualDisplay d;
    d.server = std::make_unique<Process>(
        std::vector<std::string>{xvfb.string(), "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                 "-nolisten", "tcp", "-noreset"},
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

std::shared_ptr<Texture> resample(const Texture& t, int width, int height) {
    auto out = std::make_shared<Texture>(width, height);
    const double sx = double(t.width()) / width, sy = double(t.height()) / height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int x0 = int(x * sx), x1 = std::max(x0 + 1, int((x + 1) * sx));
            const int y0 = int(y * sy), y1 = std::max(y0 + 1, int((y + 1) * sy));
            long r = 0, g = 0, b = 0, n = 0;
            for (int v = y0; v < std::min(y1, t.height()); ++v)
                for (int u = x0; u < std::min(x1, t.width()); ++u) {
                    Color32 c = t.getPixel(u, v);
                    r += c.r;
                    g += c.g;
                    b += c.b;
                    ++n;
                }
            n = std::max(n, 1L);
            out->setPixel(x, y,
                          Color32{static_cast<uint8_t>(r / n), static_cast<uint8_t>(g / n),
                                  static_cast<uint8_t>(b / n), 255});
        }
    return out;
}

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

CheckFolder::CheckFolder(const std::string& name)
    : dir_(fs::temp_directory_path() / (name + "_" + std::to_string(getpid()))) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "settings.toml") << "[hub]\nembedded = false\n[game_server]\nport = 9\n";
}

CheckFolder::~CheckFolder() {
    std::error_code ec;
    if (!keep) fs::remove_all(dir_, ec);
}

std::vector<std::string> CheckFolder::game(const std::string& script, const std::string& run,
                                           const std::string& mode) const {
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
                               (dir_ / ("data-" + run)).string(),
                               "--log",
                               (dir_ / (run + ".log")).string()};
    if (!mode.empty()) a.push_back(mode);
    return a;
}

std::string CheckFolder::script(const std::string& name, const fs::path& shot, const char* after) const {
    fs::path p = dir_ / name;
    std::ofstream(p) << "frames 10\nshot " << shot.string() << "\n" << after;
    return p.string();
}
