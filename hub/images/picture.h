#pragma once
// Checks of uploaded pictures: a PNG whose chunks and checksums are sound, or a JPEG whose
// segments lead from its start marker through a frame and a scan to its end marker, and that
// then decodes completely (libpng, libjpeg) within a pixel budget.
#include <optional>
#include <string>
#include <string_view>

namespace brightfield::hub {

struct PictureInfo {
    std::string mime;  // "image/png" or "image/jpeg"
    int width = 0, height = 0;
};

std::optional<PictureInfo> inspectPicture(std::string_view bytes);

}  // namespace brightfield::hub
