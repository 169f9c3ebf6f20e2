/*
 * Keeps a picture as packed RGBA or RGB rows, bottom row first, and turns the rows over where
 * files or screen images count from the top. The pixels lie in bytes_ or, while pending_ is set,
 * still in the file named by file_. Readers go through ensurePixels(), and changes made in place
 * go through edit(), which also drops the link to the file; releasePixels() may empty bytes_ only
 * while that link exists. None of the editing methods moves version(), so a caller has to follow
 * them with apply().
 */
#include "platform/io/texture.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/base/log.h"
#include "platform/io/png.h"

namespace platform {
namespace {

// One count for the textures of the whole process; atomic because textures may be decoded on
// different threads.
std::atomic<uint64_t> fileDecodeCount{0};

std::optional<std::vector<uint8_t>> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Only a failed open gives nullopt; an empty file gives an empty vector.
    if (!in) return std::nullopt;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

Texture::Texture(int width, int height, Format format) { reinitialize(width, height, format); }

void Texture::reinitialize(int width, int height, Format format) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    format_ = format;
    // The link to a file has to go too: with pending_ left set, the next read would decode the old
    // file over the new zeros.
    file_.clear();
    pending_ = false;
    bytes_.assign(size_t(width_) * height_ * bytesPerPixel(), 0);
}

Color32 Texture::getPixel(int x, int y) const {
    ensurePixels();
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    // For a 4 pixel wide RGBA32 texture, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
    const uint8_t* p = bytes_.data() + (size_t(y) * width_ + x) * bytesPerPixel();
    if (format_ == Format::RGBA32) return {p[0], p[1], p[2], p[3]};
    return {p[0], p[1], p[2], 255};
}

void Texture::setPixel(int x, int y, Color32 c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Comes after the bounds check, so a write outside the texture neither decodes the file nor
    // breaks the link to it.
    edit();
    uint8_t* p = bytes_.data() + (size_t(y) * width_ + x) * bytesPerPixel();
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    if (format_ == Format::RGBA32) p[3] = c.a;
}

std::vector<Color32> Texture::getPixels32() const {
    ensurePixels();
    std::vector<Color32> out(size_t(width_) * height_);
    if (format_ == Format::RGBA32) {
        // Relies on Color32 being four bytes in the order r, g, b, a, the same as a stored RGBA32
        // pixel.
        std::memcpy(out.data(), bytes_.data(), bytes_.size());
    } else {
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = {bytes_[3 * i], bytes_[3 * i + 1], bytes_[3 * i + 2], 255};
    }
    return out;
}

bool Texture::setPixels32(std::span<const Color32> pixels) {
    if (pixels.size() != size_t(width_) * height_) {
        log("Texture.setPixels32: " + std::to_string(pixels.size()) + " pixels given for a " +
            std::to_string(width_) + "x" + std::to_string(height_) + " texture");
        return false;
    }
    // Also gives bytes_ its full size again after a release, which the copies below rely on.
    edit();
    if (format_ == Format::RGBA32) {
        std::memcpy(bytes_.data(), pixels.data(), bytes_.size());
    } else {
        for (size_t i = 0; i < pixels.size(); ++i) {
            bytes_[3 * i] = pixels[i].r;
            bytes_[3 * i + 1] = pixels[i].g;
            bytes_[3 * i + 2] = pixels[i].b;
        }
    }
    return true;
}

void Texture::readPixels(const uint8_t* source, int sourceWidth, int sourceHeight, int sourcePitch, int x,
                         int y, int w, int h, int destX, int destY) {
    if (!source) return;
    edit();
    const int bpp = bytesPerPixel();
    for (int row = 0; row < h; ++row) {
        const int sy = y + row, dy = destY + row;  // both from the bottom
        if (sy < 0 || sy >= sourceHeight || dy < 0 || dy >= height_) continue;
        // Turns a row counted from the bottom into one counted from the top: in a source 100 rows
        // high, sy 0 reads row 99.
        const uint8_t* src = source + size_t(sourcePitch) * (sourceHeight - 1 - sy);
        uint8_t* dst = bytes_.data() + size_t(dy) * stride();
        for (int col = 0; col < w; ++col) {
            const int sx = x + col, dx = destX + col;
            if (sx < 0 || sx >= sourceWidth || dx < 0 || dx >= width_) continue;
            // A source pixel is always 4 bytes wide; for RGB24 bpp is 3, which leaves its alpha
            // behind.
            std::memcpy(dst + size_t(dx) * bpp, src + size_t(sx) * 4, size_t(bpp));
        }
    }
}

std::vector<uint8_t> Texture::encodePNG() const {
    ensurePixels();
    // The file's first row is the picture's top row: our last stored row.
    const size_t row = size_t(stride());
    std::vector<uint8_t> flipped(bytes_.size());
    for (int y = 0; y < height_; ++y)
        std::memcpy(flipped.data() + row * y, bytes_.data() + row * (height_ - 1 - y), row);
    return image::encodePNG(flipped.data(), width_, height_, bytesPerPixel());
}

namespace {

// Decoded rows come top row first; a texture keeps them bottom row first.
void flipRows(std::vector<uint8_t>& pixels, size_t row, int height) {
    std::vector<uint8_t> spare(row);
    // Stops halfway, since going on would swap the rows back. Of 5 rows, 0 and 4 change places,
    // then 1 and 3, and row 2 stays.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = pixels.data() + row * y;
        uint8_t* b = pixels.data() + row * (height - 1 - y);
        std::memcpy(spare.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, spare.data(), row);
    }
}

}  // namespace

bool Texture::loadImage(std::span<const uint8_t> bytes) {
    auto decoded = image::decode(bytes);
    if (!decoded) return false;
    width_ = decoded->width;
    height_ = decoded->height;
    format_ = decoded->channels == 4 ? Format::RGBA32 : Format::RGB24;
    file_.clear();
    pending_ = false;
    bytes_ = std::move(decoded->pixels);
    // Must follow the new width_ and format_, from which stride() is computed.
    flipRows(bytes_, size_t(stride()), height_);
    return true;
}

namespace {

// A picture file's bytes; nullopt and a log line when it cannot be read.
std::optional<std::vector<uint8_t>> readPictureFile(const std::string& path) {
    auto bytes = readBytes(path);
    if (!bytes) log("Texture: cannot open " + path);
    return bytes;
}

std::nullptr_t notAPicture(const std::string& path) {
    log("Texture: " + path + " is not a PNG or JPEG picture");
    return nullptr;
}

}  // namespace

std::shared_ptr<Texture> Texture::loadFile(const std::string& path) {
    auto bytes = readPictureFile(path);
    if (!bytes) return nullptr;
    auto texture = std::make_shared<Texture>();
    if (!texture->loadImage(*bytes)) return notAPicture(path);
    texture->apply();
    return texture;
}

std::shared_ptr<Texture> Texture::openFile(const std::string& path) {
    auto bytes = readPictureFile(path);
    if (!bytes) return nullptr;
    auto size = image::acceptedSize(*bytes);
    if (!size) return notAPicture(path);
    auto texture = std::make_shared<Texture>();
    texture->width_ = size->first;
    texture->height_ = size->second;
    // Fixed here, before any pixel is decoded: ensurePixels() later demands 3 channels for a JPEG
    // and 4 otherwise.
    texture->format_ = image::isJPEG(*bytes) ? Format::RGB24 : Format::RGBA32;
    texture->bytes_.clear();
    texture->file_ = path;
    texture->pending_ = true;
    texture->apply();
    return texture;
}

void Texture::ensurePixels() const {
    if (!pending_) return;
    // Cleared before the attempt, so a broken file is not tried again at each read.
    pending_ = false;
    ++fileDecodeCount;
    const size_t row = size_t(stride());
    auto bytes = readBytes(file_);
    auto decoded = bytes ? image::decode(*bytes) : std::nullopt;
    // Size and format have already been reported to callers and stay as they are, so a file
    // replaced by a picture of another shape is refused.
    if (decoded && decoded->width == width_ && decoded->height == height_ &&
        size_t(decoded->channels) == size_t(bytesPerPixel())) {
        bytes_ = std::move(decoded->pixels);
        flipRows(bytes_, row, height_);
        return;
    }
    // The file changed or broke since its header was read: a transparent picture of the size
    // already reported, so every reader still gets width * height pixels.
    log("Texture: " + file_ + " could not be decoded as the " + std::to_string(width_) + "x" +
        std::to_string(height_) + " picture its header named; drawn transparent");
    // With no file name left, releasePixels() refuses, and the blank picture stays in memory.
    file_.clear();
    bytes_.assign(row * height_, 0);
}

void Texture::edit() {
    // Has to run first: it needs file_ to decode from.
    ensurePixels();
    file_.clear();
}

bool Texture::releasePixels() {
    if (pending_ || file_.empty()) return false;
    // Swapping with an empty vector gives the memory back, which clear() need not do. Spans taken
    // from data() earlier no longer point at valid pixels.
    std::vector<uint8_t>().swap(bytes_);
    pending_ = true;
    return true;
}

uint64_t Texture::fileDecodes() { return fileDecodeCount.load(); }

}  // namespace platform
