#pragma once
// A QR code as a texture, for the links a visitor opens on a phone (the share screen's picture
// link, the About link in kiosk mode).
#include <memory>
#include <string_view>

#include "platform/io/texture.h"

namespace Brightfield {

// A new, applied `size` by `size` texture holding the QR code of `text`; nullptr when the text
// cannot be encoded. Made at the size it is shown, each module is whole pixels on screen.
std::shared_ptr<platform::Texture> QRTexture(std::string_view text, int size = 256);

}  // namespace Brightfield
