/*
 * Encodes text as a square QR image and uploads the pixels to a new texture, returning null when
 * the encoder yields no pixels.
 */
#include "screens/common/qr_texture.h"

#include "platform/io/qr.h"

namespace Brightfield {

std::shared_ptr<platform::Texture> QRTexture(std::string_view text, int size) {
    std::vector<platform::Color32> pixels = platform::qr::encode(text, size, size);
    if (pixels.empty()) return nullptr;
    auto texture = std::make_shared<platform::Texture>(size, size);
    texture->setPixels32(pixels);
    texture->apply();
    return texture;
}

}  // namespace Brightfield
