#pragma once
// The game program run as a child process, as the end-to-end tests run it: headless, against
// a hub in this process on an ephemeral loopback port, with its own data folder and settings
// file, the synthetic camera and SDL's dummy video and audio drivers. The child's standard
// output and error come back through a pipe; the time from the spawn to the first line that
// holds a marker text is taken as that line arrives (the game's log is written unbuffered to
// standard error). Peak resident size and CPU time come from wait4, as /usr/bin/time -v
// reports them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/support/game_environment.h"
#include "hub/hub.h"

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct ChildRun {
    bool started = false;
    int exitCode = -1;     // -1: killed, or ended by a signal
    double markerMs = -1;  // spawn to the first output line holding the marker; -1: none
    double exitMs = 0;     // spawn to the end of the process
    double cpuMs = 0;      // user + system time of the child
    long peakKiB = 0;      // ru_maxrss
    std::string output;    // standard output and error
};

inline double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Runs `args` (args[0]: the program) to its end or `timeoutSeconds`.
inline ChildRun runChild(const std::vector<std::string>& args, const std::string& marker,
                         double timeoutSeconds) {
    ChildRun run;
    std::vector<std::string> a = args;
    auto argv = testsupport::spawnPointers(a);
    std::vector<std::string> env = testsupport::headlessGameEnvironment();
    auto envp = testsupport::spawnPointers(env);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    pid_t pid = 0;
    const auto t0 = Clock::now();
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return run;
    }
    run.started = true;
    const auto deadline = t0 + std::chrono::duration<double>(timeoutSeconds);
    size_t searched = 0;  // output before this offset holds no marker
    bool killed = false;
    char buffer[65536];
    while (true) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, std::min(left, 1000)) <= 0) continue;
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;  // the child and everything it started have closed the pipe
        const double now = msSince(t0);
        run.output.append(buffer, static_cast<size_t>(n));
        if (run.markerMs < 0 && !marker.empty()) {
            if (run.output.find(marker, searched) != std::string::npos) run.markerMs = now;
            else if (run.output.size() > marker.size()) searched = run.output.size() - marker.size();
        }
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.exitMs = msSince(t0);
    run.peakKiB = usage.ru_maxrss;
    run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    if (!killed && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

// A hub on an ephemeral loopback port and a folder for the game's runs, removed at the end.
class GameHarness {
public:
    explicit GameHarness(const std::string& name) {
        dir_ = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        brightfield::hub::Options options;
        options.port = 0;
        options.dataDir = (dir_ / "hub").string();
        options.serverKey = "benchkey1234";
        options.logSink = [](std::string_view) {};
        port_ = hub_.start(options);
        std::ofstream settings(dir_ / "settings.toml");
        settings << "[game_server]\nprotocol = \"http\"\nhost = \"127.0.0.1\"\nport = " << port_
                 << "\nserver_key = \"benchkey1234\"\n"
                 << "[image_host]\nbase_url = \"http://127.0.0.1:" << port_ << "\"\n"
                 << "[analytics]\nurl = \"http://127.0.0.1:" << port_ << "/analytics\"\n"
                 << "[hub]\nembedded = false\n";
    }
    ~GameHarness() {
        hub_.stop();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    GameHarness(const GameHarness&) = delete;
    GameHarness& operator=(const GameHarness&) = delete;

    const fs::path& dir() const { return dir_; }

    // The program's arguments for one run with a fresh data folder (run `n`), then `extra`;
    // the device is "bench-tablet-N" unless `deviceId` names one.
    std::vector<std::string> gameArgs(const std::string& program, int n,
                                      const std::vector<std::string>& extra,
                                      std::string deviceId = "") const {
        if (deviceId.empty()) deviceId = "bench-tablet-" + std::to_string(n);
        fs::path data = dir_ / ("game" + std::to_string(n));
        std::error_code ec;
        fs::remove_all(data, ec);
        fs::create_directories(data);
        std::vector<std::string> args = {
            program,      "--headless",  "--settings",  (dir_ / "settings.toml").string(),
            "--data-dir", data.string(), "--device-id", deviceId,
            "--camera",   "synthetic"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // Writes `text` to a file of the run folder and returns its path.
    std::string writeFile(const std::string& name, const std::string& text) const {
        fs::path p = dir_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
        return p.string();
    }

private:
    brightfield::hub::Hub hub_;
    fs::path dir_;
    uint16_t port_ = 0;
};

inline double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double worstOf(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

}  // namespace bench
