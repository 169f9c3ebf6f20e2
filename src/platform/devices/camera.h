#pragma once
// Cameras: the device list and live camera textures.
//
// Backends: V4L2 cameras (/dev/video*, formats converted to RGB by libv4l2, frames read on a
// worker thread) and a synthetic camera (a moving test pattern, or a still picture from a
// file) with settable size, rotation and mirroring, for machines without a camera and for
// tests. `Cameras::configure` picks the backend: "v4l2" (the default; the synthetic camera
// is offered when no V4L2 camera is found, so the game stays playable), "synthetic", or the
// path of a picture file. Main thread only, except the V4L2 worker inside.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/color.h"
#include "platform/io/texture.h"

namespace platform {

struct CameraDevice {
    std::string name;
    bool isFrontFacing = false;
    friend bool operator==(const CameraDevice&, const CameraDevice&) = default;
};

// Produces frames for one CameraTexture.
class CameraSource {
public:
    virtual ~CameraSource() = default;
    virtual bool start(int requestedWidth, int requestedHeight) = 0;  // false: not started
    virtual void stop() = 0;
    // Writes the newest frame into `into` (resizing it) when one arrived since the last
    // call; returns whether it did.
    virtual bool grab(Texture& into) = 0;
    virtual int rotationAngle() const { return 0; }
    virtual bool verticallyMirrored() const { return false; }
};

struct SyntheticCameraSettings {
    std::string name = "Synthetic Camera";
    std::string picture;        // a PNG or JPEG file; empty: the moving test pattern
    int width = 0, height = 0;  // 0: 640x480 for the pattern, the picture's own size
    int rotationAngle = 0;      // what the camera reports as its video rotation
    bool verticallyMirrored = false;
    bool frontFacing = true;
};

class Cameras {
public:
    // "v4l2", "synthetic" or a picture file (anything that is not one of the two words).
    static void configure(std::string_view source);
    static void setSynthetic(const SyntheticCameraSettings& settings);
    static SyntheticCameraSettings synthetic();

    // The cameras in the platform's order. Never empty: without a camera the synthetic one
    // is listed.
    static std::vector<CameraDevice> list();

    // V4L2 capture devices under `devDir` ("/dev": video0, video1, ...); a node that cannot
    // be opened or is no capture device is logged and skipped.
    static std::vector<CameraDevice> listV4L2(const std::string& devDir = "/dev");

    // A frame source for a listed device name; an unknown name opens the first camera.
    static std::unique_ptr<CameraSource> open(const std::string& deviceName);
};

// A live camera picture. The texture is 16x16 until the first frame arrives; update(),
// which the frame loop calls once per frame for every camera texture (updateAll), copies
// the newest frame into it and applies it.
class CameraTexture {
public:
    explicit CameraTexture(std::string deviceName = {}, int requestedWidth = 0, int requestedHeight = 0);
    ~CameraTexture();
    CameraTexture(const CameraTexture&) = delete;
    CameraTexture& operator=(const CameraTexture&) = delete;

    const std::string& deviceName() const { return deviceName_; }
    void play();
    void stop();
    bool isPlaying() const { return playing_; }
    int width() const { return texture_->width(); }
    int height() const { return texture_->height(); }
    int videoRotationAngle() const { return rotation_; }
    bool videoVerticallyMirrored() const { return mirrored_; }
    bool didUpdateThisFrame() const { return updated_; }

    std::shared_ptr<Texture> texture() const { return texture_; }
    std::vector<Color32> getPixels32() const { return texture_->getPixels32(); }

    void update();
    static void updateAll();

private:
    std::string deviceName_;
    int requestedWidth_, requestedHeight_;
    std::unique_ptr<CameraSource> source_;
    std::shared_ptr<Texture> texture_;
    bool playing_ = false;
    bool updated_ = false;
    int rotation_ = 0;
    bool mirrored_ = false;
};

}  // namespace platform
