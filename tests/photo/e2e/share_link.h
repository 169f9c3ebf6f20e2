#pragma once
// The share screen's link as another device of the network meets it: read from the QR code of a
// shot of the screen, then fetched from a network namespace, the bytes checked to be a picture.
#include <filesystem>
#include <string>

#include "../../support/test_network.h"
#include "platform/io/qr.h"
#include "platform/io/texture.h"

namespace e2e {

// The text of the QR code in the picture at `shot`; empty when it cannot be read or holds none.
inline std::string linkInShot(const std::filesystem::path& shot) {
    auto picture = platform::Texture::loadFile(shot.string());
    if (!picture) return "";
    return platform::qr::decode(picture->getPixels32(), picture->width(), picture->height()).value_or("");
}

// Fetches `link` from the namespace `name` into `to`; empty when the bytes are a picture, else
// what went wrong.
inline std::string fetchPictureFrom(testsupport::TestNetwork& network, const std::string& name,
                                    const std::string& link, const std::filesystem::path& to) {
    if (!network.run(
            testsupport::TestNetwork::in(name, {"curl", "-sf", "--max-time", "10", "-o", to.string(), link})))
        return "cannot fetch " + link + ": " + network.lastOutput();
    auto picture = platform::Texture::loadFile(to.string());
    if (!picture || picture->width() <= 0) return "not a picture: " + to.string();
    return "";
}

}  // namespace e2e
