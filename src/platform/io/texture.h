#pragma once
// A picture in memory. Rows are stored bottom row first: pixel (0, 0) is the bottom-left
// corner, as in every texture of the game. The draw pass uploads a texture again whenever
// its version() changed, which apply() bumps after the pixels were edited.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/color.h"

namespace platform {

class Texture {
public:
    enum class Format { RGBA32, RGB24 };
    static constexpr Format RGBA32 = Format::RGBA32;
    static constexpr Format RGB24 = Format::RGB24;

    // A w by h texture, every byte zero (transparent black). Sizes below 1 become 1.
    explicit Texture(int width = 1, int height = 1, Format format = Format::RGBA32);

    int width() const { return width_; }
    int height() const { return height_; }
    Format format() const { return format_; }
    int bytesPerPixel() const { return format_ == Format::RGBA32 ? 4 : 3; }
    int stride() const { return width_ * bytesPerPixel(); }  // bytes per row, no padding

    // New size and format; the pixels become zero.
    void reinitialize(int width, int height, Format format);
    void reinitialize(int width, int height) { reinitialize(width, height, format_); }

    // (x, y) from the bottom-left corner. Reads outside the texture are clamped to the
    // nearest edge pixel; writes outside it are ignored. RGB24 reads give alpha 255.
    Color32 getPixel(int x, int y) const;
    void setPixel(int x, int y, Color32 c);
    Color getPixelColor(int x, int y) const { return Color::from32(getPixel(x, y)); }
    void setPixelColor(int x, int y, const Color& c) { setPixel(x, y, c.to32()); }

    // All pixels, bottom row first, left to right.
    std::vector<Color32> getPixels32() const;
    // false (and a log line) when the count is not width * height.
    bool setPixels32(std::span<const Color32> pixels);

    // The raw bytes: bottom row first, `stride()` bytes a row, R G B [A] per pixel.
    std::span<uint8_t> data() { return bytes_; }
    std::span<const uint8_t> data() const { return bytes_; }

    // Marks the pixels as changed, so the draw pass uploads them again.
    void apply() { ++version_; }
    uint64_t version() const { return version_; }

    // Copies the w by h rectangle at (x, y) of a picture held top row first (a screen
    // image: RGBA bytes, `sourcePitch` bytes a row; x, y counted from its bottom-left corner)
    // into this texture at (destX, destY). Parts outside the source or this texture are left
    // as they are. Does not apply().
    void readPixels(const uint8_t* source, int sourceWidth, int sourceHeight, int sourcePitch, int x, int y,
                    int w, int h, int destX = 0, int destY = 0);

    // PNG file bytes of the picture (RGBA or RGB as the format); empty on failure.
    std::vector<uint8_t> encodePNG() const;
    // Decodes PNG or JPEG bytes into this texture, which takes the image's size
    // (format RGB24 for a JPEG, RGBA32 otherwise). false, texture unchanged, on data that
    // is not a decodable picture. Does not apply().
    bool loadImage(std::span<const uint8_t> bytes);
    // A new, applied texture from a PNG or JPEG file; nullptr (and a log line) on failure.
    static std::shared_ptr<Texture> loadFile(const std::string& path);

private:
    int width_ = 1, height_ = 1;
    Format format_ = Format::RGBA32;
    std::vector<uint8_t> bytes_;
    uint64_t version_ = 0;
};

}  // namespace platform
