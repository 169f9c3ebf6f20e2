/*
 * Decides where camera pictures come from and feeds them into textures. The backend, the synthetic
 * settings and the last V4L2 scan sit in one shared state, which list() and open() consult. A
 * CameraTexture opens its source in play(), after which update() pulls frames into the texture.
 * Live textures register in the same state so that updateAll() reaches them. Changing the
 * configuration affects sources opened later; a playing texture keeps the one it has.
 */
#include "platform/devices/camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/base/log.h"
#include "platform/devices/camera_synthetic.h"
#include "platform/devices/camera_v4l2.h"

namespace platform {
namespace {

enum class Backend { V4L2, Synthetic };

struct CameraState {
    Backend backend = Backend::V4L2;
    SyntheticCameraSettings synthetic;
    std::map<std::string, std::string> v4l2Paths;  // device name -> node, from the last list
    std::vector<CameraTexture*> live;              // not owned: each removes itself
};

CameraState& state() {
    static CameraState s;
    return s;
}

// The number N of a "videoN" node name, or -1.
int videoIndex(const std::string& name) {
    // The bare word "video" has no number to parse.
    if (!name.starts_with("video") || name.size() == 5) return -1;
    int n = -1;
    auto [p, ec] = std::from_chars(name.data() + 5, name.data() + name.size(), n);
    // The number must run to the end of the name: "video10" gives 10, "video2x" gives -1.
    return ec == std::errc() && p == name.data() + name.size() ? n : -1;
}

// Closes the descriptor on every way out of a scan step, including the early continues.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

void Cameras::configure(std::string_view source) {
    auto& s = state();
    if (source.empty() || source == "v4l2") {
        s.backend = Backend::V4L2;
    } else if (source == "synthetic") {
        s.backend = Backend::Synthetic;
        // An empty picture selects the test pattern, so a path from an earlier call must go.
        s.synthetic.picture.clear();
    } else {
        s.backend = Backend::Synthetic;
        s.synthetic.picture = std::string(source);
    }
}

void Cameras::setSynthetic(const SyntheticCameraSettings& settings) {
    state().synthetic = settings;
    // list() offers this name and open() compares against it, so it must not be empty.
    if (state().synthetic.name.empty()) state().synthetic.name = "Synthetic Camera";
}

SyntheticCameraSettings Cameras::synthetic() { return state().synthetic; }

std::vector<CameraDevice> Cameras::listV4L2(const std::string& devDir) {
    namespace fs = std::filesystem;
    std::vector<std::pair<int, std::string>> nodes;
    std::error_code ec;
    for (auto it = fs::directory_iterator(devDir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (int n = videoIndex(name); n >= 0) nodes.emplace_back(n, it->path().string());
    }
    // Sorting by the number puts video2 before video10, which sorting by text would not.
    std::sort(nodes.begin(), nodes.end());

    std::vector<CameraDevice> devices;
    auto& paths = state().v4l2Paths;
    // Each scan rebuilds the map, so names from an earlier scan stop resolving unless they are
    // found again.
    paths.clear();
    for (const auto& [index, path] : nodes) {
        Fd f{::open(path.c_str(), O_RDWR | O_NONBLOCK)};
        if (f.fd < 0) {
            log("Camera: cannot open " + path + ": " + std::strerror(errno));
            continue;
        }
        v4l2_capability cap{};
        if (::ioctl(f.fd, VIDIOC_QUERYCAP, &cap) < 0) {
            log("Camera: " + path + " is not a V4L2 device: " + std::strerror(errno));
            continue;
        }
        // One physical device can expose several nodes. When device_caps is filled in it describes
        // this node alone, while capabilities covers the whole device.
        uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) continue;  // metadata and output nodes
        // The length is bounded by the field's size, in case the name fills it without a
        // terminating zero.
        std::string name(reinterpret_cast<const char*>(cap.card),
                         strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
        if (name.empty()) name = path;
        std::string unique = name;
        // Names are the keys for open(), so equal ones are numbered: two cameras called "Cam"
        // become "Cam" and "Cam (2)".
        for (int k = 2; paths.count(unique); ++k) unique = name + " (" + std::to_string(k) + ")";
        paths.emplace(unique, path);
        // Webcams on desktops and laptops face the user.
        devices.push_back({unique, true});
    }
    return devices;
}

std::vector<CameraDevice> Cameras::list() {
    auto& s = state();
    if (s.backend == Backend::V4L2) {
        auto devices = listV4L2();
        if (!devices.empty()) return devices;
    }
    // Reached for the synthetic backend and also when the V4L2 scan found nothing.
    return {{s.synthetic.name, s.synthetic.frontFacing}};
}

std::unique_ptr<CameraSource> Cameras::open(const std::string& deviceName) {
    auto& s = state();
    // The synthetic camera's name is let through even on the V4L2 backend, because list() offers
    // it when no device is found.
    if (s.backend == Backend::V4L2 && deviceName != s.synthetic.name) {
        // The map is empty before the first scan and may be out of date after it, so a missing
        // name triggers a new scan.
        if (!s.v4l2Paths.count(deviceName)) listV4L2();
        auto it = s.v4l2Paths.find(deviceName);
        if (it == s.v4l2Paths.end() && !s.v4l2Paths.empty()) it = s.v4l2Paths.begin();
        if (it != s.v4l2Paths.end()) return std::make_unique<V4L2Camera>(it->second);
    }
    return std::make_unique<SyntheticCamera>(s.synthetic);
}

CameraTexture::CameraTexture(std::string deviceName, int requestedWidth, int requestedHeight)
    : deviceName_(std::move(deviceName)),
      requestedWidth_(requestedWidth),
      requestedHeight_(requestedHeight),
      texture_(std::make_shared<Texture>(16, 16, Texture::RGBA32)) {
    // list() has at least one entry, so front() is valid here.
    if (deviceName_.empty()) {
        auto devices = Cameras::list();
        deviceName_ = devices.front().name;
    }
    // The list holds this object's address, which is why the class cannot be copied; the
    // destructor takes it out again.
    state().live.push_back(this);
}

CameraTexture::~CameraTexture() {
    stop();
    std::erase(state().live, this);
}

void CameraTexture::play() {
    if (playing_) return;
    source_ = Cameras::open(deviceName_);
    // On failure the source is dropped and playing_ stays false, so a later play() tries again
    // from the beginning.
    if (!source_->start(requestedWidth_, requestedHeight_)) {
        log("Camera: " + deviceName_ + " did not start");
        source_.reset();
        return;
    }
    rotation_ = source_->rotationAngle();
    mirrored_ = source_->verticallyMirrored();
    playing_ = true;
}

void CameraTexture::stop() {
    if (source_) source_->stop();
    source_.reset();
    playing_ = false;
    // The texture itself is left alone, so the last picture stays visible after stopping.
    updated_ = false;
}

void CameraTexture::update() {
    // Cleared first, so the flag covers this call alone, even when no new frame has arrived.
    updated_ = false;
    if (!playing_ || !source_) return;
    if (source_->grab(*texture_)) {
        texture_->apply();
        updated_ = true;
    }
}

void CameraTexture::updateAll() {
    // A copy: an update never adds cameras, but stay safe if one does.
    auto live = state().live;
    for (auto* camera : live) camera->update();
}

}  // namespace platform
