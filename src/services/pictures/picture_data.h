#pragma once
// Picture files in the persistent data folder: save a picture as PNG, load one back (turned
// and mirrored across the diagonal through the bottom-left corner).
#include <memory>
#include <string>

#include "platform/io/texture.h"

namespace Brightfield {

class PictureData {
public:
    // The folder the files live in (the persistent data folder; set once at start-up).
    static void SetFolder(std::string folder);
    static const std::string& Folder();

    // Writes snap as PNG to Folder() + "/" + filename (no extension added), creating or
    // replacing the file. `scale` has no effect. false (and a log line) when it cannot write.
    static bool SavePicture(const std::string& filename, const platform::Texture& snap, float scale);

    // Reads Folder() + "/" + filename + ".png". The result is h wide and w high; its pixel
    // (y, x) is the file's pixel (x, y). nullptr (and a log line) for a missing or unreadable
    // file.
    static std::shared_ptr<platform::Texture> LoadPicture(const std::string& filename);

private:
    friend struct PictureDataAccess;  // tests

    // A quarter turn: counter-clockwise puts source (x, y) at (h - 1 - y, x), clockwise at
    // (y, w - 1 - x). The new texture is h by w and applied.
    static std::shared_ptr<platform::Texture> rotateTexture(const platform::Texture& originalTexture,
                                                            bool clockwise);
    // A left-right mirror: source (x, y) at (w - 1 - x, y). Applied.
    static std::shared_ptr<platform::Texture> flipTexture(const platform::Texture& original);
};

}  // namespace Brightfield
