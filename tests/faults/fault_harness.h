#pragma once
// What the fault tests share: the game program run on a driver script (its own data folder,
// settings file and log, the dummy SDL drivers), a hub on a chosen loopback port that can be
// stopped and started again on the same port and data folder, and a TCP listener that
// accepts connections and never answers.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/child_process.h"

namespace faults {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed by the destructor unless keep() was called.
class TempDir {
public:
    explicit TempDir(const std::string& name);
    ~TempDir();
    const fs::path& path() const { return path_; }
    void keep() { keep_ = true; }

private:
    fs::path path_;
    bool keep_ = false;
};

// The game program, started on a script; killed by the destructor if still running.
class GameRun {
public:
    GameRun(const fs::path& dir, const std::string& script, const std::string& settings,
            const std::string& deviceId = "fault-tablet");
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    bool started() const { return process_.started(); }
    // Waits for the exit (killing it after timeoutSeconds); the exit code, -1 when killed or
    // not started, 128+N for a signal.
    int wait(double timeoutSeconds) { return process_.wait(timeoutSeconds); }
    bool running() { return process_.running(); }
    // Its peak resident memory so far, KiB (0 once it has ended).
    long peakMemoryKb() const { return process_.peakMemoryKb(); }
    // The log so far.
    std::string log() const;
    // Until the log holds text (or the game ended, or timeoutSeconds passed).
    bool waitForLog(const std::string& text, double timeoutSeconds);
    const fs::path& dataDir() const { return data_; }

private:
    testsupport::ChildProcess process_;
    fs::path data_;
    fs::path logFile_;
};

// A hub in this process on a fixed port (0: any free one).
class TestHub {
public:
    explicit TestHub(fs::path dataDir, std::string serverKey = "faultkey123");
    ~TestHub();
    uint16_t start(uint16_t port);
    void stop();
    uint16_t port() const { return port_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    fs::path dataDir_;
    std::string serverKey_;
    uint16_t port_ = 0;
};

// The brightfield-hub program on a fixed port, killed with SIGKILL by kill() and the destructor;
// `launcher` runs it (such as prlimit with its options), or nothing.
class HubProcess {
public:
    HubProcess(fs::path dataDir, std::vector<std::string> extraArgs = {},
               std::vector<std::string> launcher = {});
    // Starts it and waits until it serves; false when it did not come up.
    bool start(uint16_t port);
    void kill();
    pid_t pid() const { return process_.pid(); }
    // What it printed so far.
    std::string output() const;

private:
    fs::path dataDir_;
    std::vector<std::string> extraArgs_, launcher_;
    testsupport::ChildProcess process_;
};

// Accepts every connection on a loopback port, reads and discards what arrives, never writes.
class SilentServer {
public:
    explicit SilentServer(uint16_t port = 0);  // 0: any free port
    ~SilentServer();
    uint16_t port() const { return port_; }
    int accepted() const { return accepted_; }

private:
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// A loopback port with nothing listening on it.
uint16_t freePort();

// The settings file text; ports of 0 leave that section to the given URL text.
std::string settingsText(uint16_t gameServerPort, const std::string& imageBaseUrl,
                         const std::string& analyticsUrl, double imageTimeout = 3,
                         const std::string& caFile = "", double analyticsTimeout = 3);

// The driver script of a visit from the splash to the lobby of the first story; onHair runs on
// the hair screen.
std::string lobbyScript(const std::string& onHair = "");

// The driver script of a visit from the splash to the first line of the story, played alone;
// onHair runs on the hair screen, end after the dialogue has started.
std::string visitScript(const std::string& onHair, const std::string& end);

// The rest of a visit from the first line of the story: the rating, no further story, the
// closing texts, the second avatar screen and the share screen.
std::string toShareScript();

bool contains(const std::string& text, const std::string& part);

// The text of a file ("" when it cannot be read).
std::string readText(const fs::path& path);

}  // namespace faults
