#include "screens/common/qr_texture.h"

#include "platform/io/qr.h"

namespace Brightfield {

std::shared_ptr<platform::Texture> QRTexture(std::string_view text) {
    constexpr int kSize = 256;
    std::vector<platform::Color32> pixels = platform::qr::encode(text, kSize, kSize);
    if (pixels.empty()) return nullptr;
    auto texture = std::make_shared<platform::Texture>(kSize, kSize);
    texture->setPixels32(pixels);
    texture->apply();
    return texture;
}

}  // namespace Brightfield
