/*
 * Produces camera frames in memory. start() settles the size and loads the picture if one is set;
 * grab() then delivers that picture once, or draws the test pattern anew on every call. The frame
 * counter drives both: it moves the square and marks the picture as delivered. start() resets it,
 * so a restarted camera delivers its picture again.
 */
#include "platform/devices/camera_synthetic.h"

#include <algorithm>

#include "platform/base/log.h"

namespace platform {
namespace {

constexpr int kPatternWidth = 640, kPatternHeight = 480;
// Caps both sides, which bounds the memory a frame can take.
constexpr int kMaxSide = 4096;

// Nearest-neighbour copy of `src` at w by h, RGBA.
std::shared_ptr<Texture> scaled(const Texture& src, int w, int h) {
    auto out = std::make_shared<Texture>(w, h, Texture::RGBA32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out->setPixel(x, y, src.getPixel(x * src.width() / w, y * src.height() / h));
    return out;
}

}  // namespace

SyntheticCamera::SyntheticCamera(SyntheticCameraSettings settings) : settings_(std::move(settings)) {}

bool SyntheticCamera::start(int requestedWidth, int requestedHeight) {
    // A size in the settings wins over the requested one, and the pattern's default comes last.
    // Width and height are settled separately, so they may come from different places.
    width_ = settings_.width > 0 ? settings_.width : requestedWidth > 0 ? requestedWidth : kPatternWidth;
    height_ = settings_.height > 0  ? settings_.height
              : requestedHeight > 0 ? requestedHeight
                                    : kPatternHeight;
    picture_.reset();
    if (!settings_.picture.empty()) {
        auto file = Texture::loadFile(settings_.picture);
        if (!file) {
            // An unreadable picture is not a failed start: picture_ stays null and grab() draws
            // the pattern.
            log("Camera: cannot read picture " + settings_.picture + "; showing the test pattern");
        } else {
            // The picture's own size unless a size was set.
            int w = settings_.width > 0 ? settings_.width : file->width();
            int h = settings_.height > 0 ? settings_.height : file->height();
            // The requested size plays no part for a picture.
            width_ = w;
            height_ = h;
            picture_ = scaled(*file, std::clamp(w, 1, kMaxSide), std::clamp(h, 1, kMaxSide));
        }
    }
    width_ = std::clamp(width_, 1, kMaxSide);
    height_ = std::clamp(height_, 1, kMaxSide);
    running_ = true;
    frame_ = 0;
    return true;
}

bool SyntheticCamera::grab(Texture& into) {
    if (!running_) return false;
    if (picture_) {
        if (frame_++ > 0) return false;  // a still picture arrives once
        // Pixels only: the texture keeps its own version count.
        into.reinitialize(picture_->width(), picture_->height(), Texture::RGBA32);
        std::copy(picture_->data().begin(), picture_->data().end(), into.data().begin());
        return true;
    }
    // The size and format must match before drawing, because drawPattern() writes width_ by
    // height_ four-byte pixels straight into the data.
    if (into.width() != width_ || into.height() != height_ || into.format() != Texture::RGBA32)
        into.reinitialize(width_, height_, Texture::RGBA32);
    drawPattern(into);
    ++frame_;
    return true;
}

void SyntheticCamera::drawPattern(Texture& into) const {
    static constexpr Color32 bars[] = {{235, 235, 235, 255}, {235, 235, 16, 255}, {16, 235, 235, 255},
                                       {16, 235, 16, 255},   {235, 16, 235, 255}, {235, 16, 16, 255},
                                       {16, 16, 235, 255},   {16, 16, 16, 255}};
    const int w = width_, h = height_;
    auto* px = reinterpret_cast<Color32*>(into.data().data());
    // Integer division gives eight equal bars: at width 640, x 0 to 79 picks bar 0 and x 80 picks
    // bar 1.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = bars[x * 8 / w];
    // A square moving left to right, one step a frame, in the middle band.
    const int side = std::max(1, std::min(w, h) / 6);
    // At least 1, so the modulo below never divides by zero. At 640x480 the side is 80 and travel
    // is 560, so at 4 pixels a frame the square starts over after 140 frames.
    const int travel = std::max(1, w - side);
    const int sx = static_cast<int>((frame_ * 4) % uint64_t(travel));
    const int sy = (h - side) / 2;
    for (int y = sy; y < sy + side; ++y)
        for (int x = sx; x < sx + side; ++x) px[size_t(y) * w + x] = {255, 255, 255, 255};
    // A red mark in the picture's top-left corner shows which way is up.
    const int mark = std::max(1, side / 2);
    // Texture rows run bottom first, so the highest rows are the top of the picture: 440 to 479
    // for a height of 480.
    for (int y = h - mark; y < h; ++y)
        for (int x = 0; x < mark; ++x) px[size_t(y) * w + x] = {255, 0, 0, 255};
}

}  // namespace platform
