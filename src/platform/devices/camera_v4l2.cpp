/*
 * Captures frames on a worker thread and hands the newest to the caller of grab(). start() opens
 * the device, agrees on a format and sizes the buffers before it launches run(). The worker fills
 * a private buffer without the lock and swaps it with latest_ under the mutex, so the lock is not
 * held while waiting for the camera. A frame that is not grabbed in time is replaced by the next
 * one.
 */
#include "platform/devices/camera_v4l2.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/select.h>

#include <cerrno>
#include <cstring>

#include "platform/base/log.h"

namespace platform {

V4L2Camera::V4L2Camera(std::string path) : path_(std::move(path)) {}

V4L2Camera::~V4L2Camera() { stop(); }

bool V4L2Camera::start(int requestedWidth, int requestedHeight) {
    // A second start must end the old worker and close its descriptor before both are replaced.
    stop();
    fd_ = v4l2_open(path_.c_str(), O_RDWR | O_NONBLOCK);
    if (fd_ < 0) {
        log("Camera: cannot open " + path_ + ": " + std::strerror(errno));
        return false;
    }
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = requestedWidth > 0 ? requestedWidth : 640;
    fmt.fmt.pix.height = requestedHeight > 0 ? requestedHeight : 480;
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    // The driver may adjust the request and still succeed, so the format it actually granted is
    // checked too.
    if (v4l2_ioctl(fd_, VIDIOC_S_FMT, &fmt) < 0 || fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24 ||
        fmt.fmt.pix.width == 0 || fmt.fmt.pix.height == 0) {
        log("Camera: " + path_ + " offers no RGB format: " + std::strerror(errno));
        v4l2_close(fd_);
        fd_ = -1;
        return false;
    }
    // The granted size can differ from the requested one. For 640x480 a frame is 921600 bytes.
    width_ = static_cast<int>(fmt.fmt.pix.width);
    height_ = static_cast<int>(fmt.fmt.pix.height);
    frameBytes_ = size_t(width_) * height_ * 3;
    {
        std::lock_guard lock(mutex_);
        latest_.assign(frameBytes_, 0);
        fresh_ = false;
    }
    // Started last: the worker reads fd_ and frameBytes_ without the lock, so they must be final
    // by now.
    worker_ = std::jthread([this](std::stop_token st) { run(st); });
    return true;
}

void V4L2Camera::stop() {
    if (worker_.joinable()) {
        worker_.request_stop();
        // The worker must have ended before the descriptor is closed, since it may be selecting on
        // or reading from it.
        worker_.join();
    }
    if (fd_ >= 0) {
        v4l2_close(fd_);
        fd_ = -1;
    }
}

void V4L2Camera::run(std::stop_token stop) {
    std::vector<uint8_t> buffer(frameBytes_);
    while (!stop.stop_requested()) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd_, &set);
        timeval tv{0, 100 * 1000};  // wake up now and then to see whether to stop
        int r = select(fd_ + 1, &set, nullptr, nullptr, &tv);
        if (r < 0 && errno != EINTR) {
            log("Camera: " + path_ + " failed: " + std::strerror(errno));
            return;
        }
        // A timeout or an interrupting signal goes back to the stop check.
        if (r <= 0) continue;
        ssize_t n = v4l2_read(fd_, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            log("Camera: reading " + path_ + " failed: " + std::strerror(errno));
            // The worker ends here, and once the last fresh frame is taken grab() returns false
            // until the next start().
            return;
        }
        if (static_cast<size_t>(n) != frameBytes_) continue;  // a short frame is dropped
        std::lock_guard lock(mutex_);
        // Both vectors hold frameBytes_ bytes, so the swap copies no pixels and leaves a buffer of
        // the right size for the next read.
        latest_.swap(buffer);
        fresh_ = true;
    }
}

bool V4L2Camera::grab(Texture& into) {
    std::lock_guard lock(mutex_);
    if (!fresh_) return false;
    fresh_ = false;
    if (into.width() != width_ || into.height() != height_ || into.format() != Texture::RGBA32)
        into.reinitialize(width_, height_, Texture::RGBA32);
    // Camera rows come top first; texture rows bottom first.
    uint8_t* dst = into.data().data();
    for (int y = 0; y < height_; ++y) {
        // Flips the rows: with a height of 480, texture row 0 takes camera row 479.
        const uint8_t* s = latest_.data() + size_t(height_ - 1 - y) * width_ * 3;
        uint8_t* d = dst + size_t(y) * width_ * 4;
        for (int x = 0; x < width_; ++x) {
            d[4 * x] = s[3 * x];
            d[4 * x + 1] = s[3 * x + 1];
            d[4 * x + 2] = s[3 * x + 2];
            d[4 * x + 3] = 255;
        }
    }
    return true;
}

}  // namespace platform
