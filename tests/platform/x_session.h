#pragma once
// What the X display checks share: programs found on PATH, child processes ended with the
// test, a virtual X display (Xvfb), and comparing pictures.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/io/texture.h"

std::optional<std::filesystem::path> findProgram(const std::string& name);

// A child process, ended (SIGTERM, then SIGKILL) when the handle goes.
class Process {
public:
    Process(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    // The exit code, or nothing when it still runs after `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout);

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
// `screen` as Xvfb's -screen 0 takes it: "1080x1920x24".
std::optional<VirtualDisplay> startXvfb(const std::filesystem::path& xvfb, const std::string& screen);

// Each 2 x 2 block averaged: the canvas at the window's half size.
std::shared_ptr<platform::Texture> halve(const platform::Texture& t);
// The picture resampled to width x height, each output pixel the average of the area it covers.
std::shared_ptr<platform::Texture> resample(const platform::Texture& t, int width, int height);

struct Difference {
    double mean = 0;      // per channel, 0..255
    double farShare = 0;  // share of pixels with a channel off by more than 48
};
Difference compare(const platform::Texture& a, const platform::Texture& b);

// The folder of one check's game runs: settings with no hub and no game server (the frame does
// not depend on a network), the scripts, shots and logs. Removed at the end unless `keep`.
class CheckFolder {
public:
    explicit CheckFolder(const std::string& name);
    ~CheckFolder();
    CheckFolder(const CheckFolder&) = delete;
    CheckFolder& operator=(const CheckFolder&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    // The game on the WindowCheck fixture scene playing `script`, its data and log named by
    // `run`, with `mode` ("--headless", "--kiosk"; empty: a window) when given.
    std::vector<std::string> game(const std::string& script, const std::string& run,
                                  const std::string& mode) const;
    // A script that takes a shot after 10 frames, then does `after`.
    std::string script(const std::string& name, const std::filesystem::path& shot, const char* after) const;
    bool keep = false;

private:
    std::filesystem::path dir_;
};
