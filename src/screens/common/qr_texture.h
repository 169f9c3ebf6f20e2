#pragma once
// A QR code as a texture, for the links a visitor opens on a phone (the share screen's picture
// link, the About link in kiosk mode).
#include <memory>
#include <string_view>

#include "platform/io/texture.h"

namespace Brightfield {

// A new, applied 256 by 256 texture holding the QR code of `text`; nullptr when the text
// cannot be encoded.
std::shared_ptr<platform::Texture> QRTexture(std::string_view text);

}  // namespace Brightfield
