#pragma once
// A program started by a test, a benchmark or the soak run: started with posix_spawn, asked
// whether it still runs, waited for with a deadline, and killed by the destructor while it runs.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game_environment.h"

namespace testsupport {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts args[0] with exactly `environment`; in `dir` unless it is empty, with its standard
    // output and error into `output` unless that is empty (else they are this process's).
    // A program still running from an earlier start is killed first.
    bool start(std::vector<std::string> args, std::vector<std::string> environment,
               const std::filesystem::path& dir = {}, const std::filesystem::path& output = {}) {
        kill();
        auto argv = spawnPointers(args);
        auto envp = spawnPointers(environment);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        if (!output.empty()) {
            posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) pid_ = -1;
        status_ = -1;
        ended_ = false;
        return rc == 0;
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    bool running() {
        if (pid_ <= 0 || ended_) return false;
        if (::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return !ended_;
    }

    // The exit code (128 + N for signal N), or -1 when it was still running after
    // timeoutSeconds (it is then killed) or never started.
    int wait(double timeoutSeconds) {
        if (pid_ <= 0) return -1;
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(timeoutSeconds));
        while (running()) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill();
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (WIFEXITED(status_)) return WEXITSTATUS(status_);
        if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
        return -1;
    }

    // The most memory it has held so far (VmHWM in /proc, KiB); 0 once it has ended.
    long peakMemoryKb() const {
        if (pid_ <= 0 || ended_) return 0;
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
        return 0;
    }

    // SIGTERM, then waits up to ten seconds (SIGKILL after).
    void terminate() {
        if (!running()) return;
        ::kill(pid_, SIGTERM);
        wait(10);
    }

    // SIGKILL while it runs, and the process reaped.
    void kill() {
        if (pid_ <= 0 || ended_) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        ended_ = true;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
    bool ended_ = false;
};

}  // namespace testsupport
