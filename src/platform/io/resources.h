#pragma once
// Resources by name from the content folders: sprites (PNG), audio clips, scene and template
// files and data assets. Loaded on first use and cached. Folders are searched in order:
// the built content folder first, then the source content folder. A sprite's picture is
// opened from its file's header alone; its pixels are decoded when it is first drawn or read
// (Texture::openFile), so a picture a scene names but never shows costs no pixels.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/math.h"
#include "platform/io/texture.h"

namespace platform {

struct Sprite {
    std::string name;
    std::shared_ptr<Texture> texture;
    Rect rect;  // the part of the texture, in pixels (the whole texture for files)
    Vec2 size() const { return rect.size(); }
    // A sprite over a whole texture (for pictures made by code).
    static std::shared_ptr<Sprite> fromTexture(std::shared_ptr<Texture> texture, std::string name = {});
};
using SpritePtr = std::shared_ptr<Sprite>;

struct AudioClip {
    std::string name;
    std::string path;  // the sound file
    float length = 0;  // seconds (0 when unknown)
};
using AudioClipPtr = std::shared_ptr<AudioClip>;

class Resources {
public:
    // Replaces the search folders (tests); the defaults come from configureDefault().
    static void setRoots(std::vector<std::filesystem::path> roots);
    static const std::vector<std::filesystem::path>& roots();
    // Installed (PREFIX/share/brightfield/content beside PREFIX/bin): that folder alone; else the
    // built content folder beside the program (bin/../content), then the source tree's.
    static void configureDefault(const std::filesystem::path& programDir);

    // The first existing file of that relative path among the roots.
    static std::optional<std::filesystem::path> find(std::string_view relativePath);

    // nullptr (and a log line for sprites and clips) when missing.
    static SpritePtr sprite(std::string_view name);
    static AudioClipPtr audioClip(std::string_view name);
    // The texture of a sprite, for raw images.
    static std::shared_ptr<Texture> texture(std::string_view name);
    // A data asset's text: NAME.json, NAME.csv, stories/NAME.csv, or NAME itself.
    static std::optional<std::string> text(std::string_view name);
    static std::optional<std::string> readFile(const std::filesystem::path& path);
    // Registers a sprite under a name (tests, pictures made by code); it stays cached.
    static void addSprite(SpritePtr sprite);
    static void clearCache();
    // Drops the sprites loaded from files that nothing but the cache holds any more (their
    // picture included); every scene load calls it once the new scene is built, so memory
    // follows the scenes in use rather than every scene visited. Returns how many went.
    static size_t releaseUnused();
    static size_t cachedSpriteCount();
};

}  // namespace platform
