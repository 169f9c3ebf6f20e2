#pragma once
// Checks of uploaded pictures: a PNG whose chunks and checksums are sound, or a JPEG whose
// segments lead from its start marker through a frame and a scan to its end marker, whose
// declared size is within a pixel budget (read from its header before anything is decoded), and
// that then decodes completely (libpng, libjpeg) in memory bounded by that budget; and the PNG
// the hub writes afresh from the decoded pixels, so that nothing of the uploaded file but its
// pixels is kept.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brightfield::hub {

struct PictureInfo {
    std::string mime;  // "image/png" or "image/jpeg"
    int width = 0, height = 0;
    int64_t pixels() const { return int64_t(width) * height; }
};

// The default budget of one picture: width times height, the hub's [image_host] max_pixels.
inline constexpr int64_t kDefaultMaxPixels = 4'000'000;

// Decoded pixels: 8-bit RGBA, row after row.
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

// The structure and declared size of a PNG or JPEG, read without decoding a pixel; nullopt when
// it is neither or its structure is broken.
std::optional<PictureInfo> readPictureHeader(std::string_view bytes);
// readPictureHeader, then the whole decoding; nullopt when it fails or the picture declares more
// than maxPixels.
std::optional<PictureInfo> inspectPicture(std::string_view bytes, int64_t maxPixels = kDefaultMaxPixels);
// inspectPicture, keeping the decoded pixels in `pixels`.
std::optional<PictureInfo> decodePicture(std::string_view bytes, Pixels& pixels,
                                         int64_t maxPixels = kDefaultMaxPixels);
// The pixels as a new PNG (8-bit RGBA, no chunk but the ones the pixels need); nullopt when
// libpng refuses them.
std::optional<std::string> encodePng(const Pixels& pixels);

}  // namespace brightfield::hub
