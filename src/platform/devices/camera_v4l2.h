#pragma once
// A V4L2 camera read through libv4l2 (which converts every format to RGB24) on a worker
// thread; the newest frame waits in a buffer for the main thread's grab().
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/camera.h"

namespace platform {

class V4L2Camera : public CameraSource {
public:
    explicit V4L2Camera(std::string path);
    ~V4L2Camera() override;
    bool start(int requestedWidth, int requestedHeight) override;
    void stop() override;
    bool grab(Texture& into) override;

private:
    void run(std::stop_token stop);
    std::string path_;
    int fd_ = -1;
    int width_ = 0, height_ = 0;
    size_t frameBytes_ = 0;
    std::mutex mutex_;
    std::vector<uint8_t> latest_;  // RGB24, top row first
    bool fresh_ = false;
    std::jthread worker_;
};

}  // namespace platform
