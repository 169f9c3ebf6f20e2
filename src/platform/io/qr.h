#pragma once
// QR codes: encoding text into pixels (zxing-cpp's writer, QR symbology, its default error
// correction, margin and character encoding) and reading a code back from pixels.
//
// Pixels are in texture order: the bottom row first, left to right (as Texture::getPixels32
// and setPixels32 use), so an encoded code copied into a texture shows the right way up.
// Dark modules are opaque black, light ones opaque white.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/color.h"

namespace platform::qr {

// width * height pixels holding the code scaled into that size; empty when the text cannot
// be encoded (the empty text included) or the size is not positive.
std::vector<Color32> encode(std::string_view text, int width, int height);

// The text of a QR code found in the picture, or nullopt.
std::optional<std::string> decode(std::span<const Color32> pixels, int width, int height);

}  // namespace platform::qr
