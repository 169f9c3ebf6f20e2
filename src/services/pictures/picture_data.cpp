/*
 * Stores pictures as PNG files in one shared folder and reads them back. Loading decodes the file,
 * turns it a quarter and mirrors it, while saving writes the pixels unturned, so a picture that is
 * saved and then loaded comes back with its axes swapped. The names differ too: a picture saved as
 * "a.png" is loaded as "a". Both calls report failure by their result and a log line.
 */
#include "services/pictures/picture_data.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/base/log.h"

namespace Brightfield {
namespace {

// Until SetFolder() is called this is the working directory.
std::string& folder() {
    static std::string path = ".";
    return path;
}

}  // namespace

void PictureData::SetFolder(std::string path) { folder() = std::move(path); }
const std::string& PictureData::Folder() { return folder(); }

bool PictureData::SavePicture(const std::string& filename, const platform::Texture& snap, float scale) {
    (void)scale;
    std::string path = Folder() + "/" + filename;
    // Encoding comes before the open, because opening with trunc would already have emptied an
    // existing file when the encoding fails.
    std::vector<uint8_t> png = snap.encodePNG();
    if (png.empty()) {
        platform::log("SavePicture: cannot write " + path + " (the picture cannot be encoded)");
        return false;
    }
    // The stream buffers: a full device shows only when the bytes are flushed and the file
    // closed, so both are checked.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (out) out.flush();
    if (out.is_open()) out.close();
    // Stream error flags stay set, so this one test covers the open, the write, the flush and the
    // close.
    if (!out) {
        platform::log("SavePicture: cannot write " + path);
        return false;
    }
    return true;
}

std::shared_ptr<platform::Texture> PictureData::LoadPicture(const std::string& filename) {
    std::string path = Folder() + "/" + filename + ".png";
    std::error_code ec;
    // The error_code overload reports trouble as false instead of throwing, and a directory of
    // that name is refused here as well.
    if (!std::filesystem::is_regular_file(path, ec)) {
        platform::log("LoadPicture: cannot read " + path);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    try {
        // libstdc++ reports a read error (EIO, EISDIR) by throwing from the stream buffer.
        std::ifstream in(path, std::ios::binary);
        // A failed open does not throw by itself; throwing here sends it through the same handler
        // as a read error.
        if (!in) throw std::ios_base::failure("cannot open");
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        platform::log("LoadPicture: cannot read " + path);
        return nullptr;
    }
    platform::Texture picture(1, 1);
    if (!picture.loadImage(bytes)) {
        platform::log("LoadPicture: " + path + " is not a picture");
        return nullptr;
    }
    picture.apply();
    // The two steps together swap x and y. In a file 3 wide and 2 high, pixel (2, 0) is turned to
    // (1, 2) and then mirrored to (0, 2).
    return flipTexture(*rotateTexture(picture, false));
}

std::shared_ptr<platform::Texture> PictureData::rotateTexture(const platform::Texture& original,
                                                              bool clockwise) {
    int w = original.width(), h = original.height();
    std::vector<platform::Color32> source = original.getPixels32();
    std::vector<platform::Color32> turned(source.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // New picture: h wide, w high.
            int nx = clockwise ? y : h - 1 - y;
            int ny = clockwise ? w - 1 - x : x;
            // A row of the new picture is h pixels long, so h is the stride on the left and w on
            // the right. With w = 3 and h = 2, counter-clockwise, source index 2 goes to 2 * 2 + 1
            // = 5.
            turned[static_cast<size_t>(ny) * h + nx] = source[static_cast<size_t>(y) * w + x];
        }
    }
    auto result = std::make_shared<platform::Texture>(h, w);
    result->setPixels32(turned);
    result->apply();
    return result;
}

std::shared_ptr<platform::Texture> PictureData::flipTexture(const platform::Texture& original) {
    int w = original.width(), h = original.height();
    std::vector<platform::Color32> source = original.getPixels32();
    std::vector<platform::Color32> mirrored(source.size());
    // Rows stay in place and columns reverse: with w = 3, columns 0, 1, 2 become 2, 1, 0.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mirrored[static_cast<size_t>(y) * w + (w - 1 - x)] = source[static_cast<size_t>(y) * w + x];
    auto result = std::make_shared<platform::Texture>(w, h);
    result->setPixels32(mirrored);
    result->apply();
    return result;
}

}  // namespace Brightfield
