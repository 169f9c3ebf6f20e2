#pragma once
// A picture in memory. Rows are stored bottom row first: pixel (0, 0) is the bottom-left
// corner, as in every texture of the game. The draw pass uploads a texture again whenever
// its version() changed, which apply() bumps after the pixels were edited.
//
// A texture opened from a file (openFile) knows its size from the file's header and decodes
// its pixels only when something first reads them; once they are on the renderer the draw
// pass lets it drop them again (releasePixels), and a later read decodes the file anew. Any
// edit of the pixels ties them to memory for good. The decoding happens inside the reading
// call, so such a texture is read on one thread at a time (the main thread, in the game).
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

    // The raw bytes: bottom row first, `stride()` bytes a row, R G B [A] per pixel. The
    // writable view ties a picture opened from a file to memory (see releasePixels()).
    std::span<uint8_t> data() {
        edit();
        return bytes_;
    }
    std::span<const uint8_t> data() const {
        ensurePixels();
        return bytes_;
    }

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
    // The same, its pixels left in the file until first read: only the header is read now
    // (nullptr and a log line when it is not a PNG or JPEG header of an accepted size). A file
    // whose body turns out broken when it is decoded gives a transparent picture of the
    // header's size and a log line.
    static std::shared_ptr<Texture> openFile(const std::string& path);

    // Drops the decoded pixels of a picture that can decode them again from its file (opened
    // with openFile and never edited); true when memory was freed. The next read decodes.
    bool releasePixels();
    // Whether the pixels are decoded in memory now (always, but for an opened file).
    bool pixelsInMemory() const { return !pending_; }
    // How many times the process decoded an opened file's pixels (the first read, and each
    // read after a release).
    static uint64_t fileDecodes();

private:
    void ensurePixels() const;  // decodes an opened file's pixels if they are not in memory
    void edit();                // ensurePixels(), and the pixels are no longer the file's

    int width_ = 1, height_ = 1;
    Format format_ = Format::RGBA32;
    mutable std::vector<uint8_t> bytes_;
    uint64_t version_ = 0;
    mutable std::string file_;      // the file the pixels can be decoded from again; empty once edited
    mutable bool pending_ = false;  // the pixels are still in file_, not in bytes_
};

}  // namespace platform
