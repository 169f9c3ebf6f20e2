#pragma once
// Checks of uploaded pictures: a PNG whose chunks and checksums are sound, or a JPEG whose
// segments lead from its start marker through a frame and a scan to its end marker, and that
// then decodes completely (libpng, libjpeg) within a pixel budget; and the PNG the hub writes
// afresh from the decoded pixels, so that nothing of the uploaded file but its pixels is kept.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brightfield::hub {

struct PictureInfo {
    std::string mime;  // "image/png" or "image/jpeg"
    int width = 0, height = 0;
};

// Decoded pixels: 8-bit RGBA, row after row.
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

std::optional<PictureInfo> inspectPicture(std::string_view bytes);
// inspectPicture, keeping the decoded pixels in `pixels`.
std::optional<PictureInfo> decodePicture(std::string_view bytes, Pixels& pixels);
// The pixels as a new PNG (8-bit RGBA, no chunk but the ones the pixels need); nullopt when
// libpng refuses them.
std::optional<std::string> encodePng(const Pixels& pixels);

}  // namespace brightfield::hub
