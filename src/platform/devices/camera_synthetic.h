#pragma once
// The synthetic camera: a moving test pattern (colour bars with a square that moves one step
// a frame) or a still picture, at a settable size, reporting a settable rotation and mirror.
#include "platform/devices/camera.h"

namespace platform {

class SyntheticCamera : public CameraSource {
public:
    explicit SyntheticCamera(SyntheticCameraSettings settings);
    bool start(int requestedWidth, int requestedHeight) override;
    void stop() override { running_ = false; }
    bool grab(Texture& into) override;
    int rotationAngle() const override { return settings_.rotationAngle; }
    bool verticallyMirrored() const override { return settings_.verticallyMirrored; }

private:
    void drawPattern(Texture& into) const;
    SyntheticCameraSettings settings_;
    std::shared_ptr<Texture> picture_;  // the still picture at the camera's size
    int width_ = 640, height_ = 480;
    bool running_ = false;
    uint64_t frame_ = 0;
};

}  // namespace platform
