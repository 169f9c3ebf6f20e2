#pragma once
// Pictures kept at the size and tint they are drawn at. The software renderer scales and
// tints a picture on every draw; a copy made once at the drawn size, with the tint already
// multiplied in, is then drawn at 1:1: a plain copy or blend, and exact under any clip.
// Entries are keyed by the picture's upload, its source rectangle, the size and the tint;
// they go with the picture (dropPicture) and, past a cap on their pixels' bytes, the least
// recently drawn go first.
#include <SDL_rect.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <tuple>

#include "platform/base/color.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

class Texture;

class ScaledPictures {
public:
    static constexpr size_t kDefaultCapBytes = size_t{48} << 20;

    explicit ScaledPictures(SDL_Renderer* renderer, size_t capBytes = kDefaultCapBytes);
    ~ScaledPictures();
    ScaledPictures(const ScaledPictures&) = delete;
    ScaledPictures& operator=(const ScaledPictures&) = delete;

    struct Key {
        const Texture* picture = nullptr;  // whose copy it is (dropPicture)
        uint64_t upload = 0;               // the upload drawn from: new pixels, new copies
        SDL_Rect source{};                 // the part of the upload, in its pixels
        int width = 0, height = 0;         // the drawn size
        Color32 tint{255, 255, 255, 255};
    };

    // The copy for the key, made from `upload` when it is not kept yet; nullptr when it
    // cannot be made or would not fit under the cap (the caller then draws the picture
    // scaled). The renderer's target and clip are kept as they were.
    SDL_Texture* get(const Key& key, SDL_Texture* upload);

    // Frees every copy of a picture (its texture was dropped or its pixels changed).
    void dropPicture(const Texture* picture);

    size_t entries() const { return entries_.size(); }
    size_t bytes() const { return bytes_; }
    size_t capBytes() const { return capBytes_; }
    size_t entriesOf(const Texture* picture) const;

private:
    using Id = std::tuple<uint64_t, int, int, int, int, int, int, uint32_t>;
    static Id idOf(const Key& key);
    struct Entry {
        Id id;
        const Texture* picture;
        SDL_Texture* texture;
        size_t bytes;
    };
    void evict(std::list<Entry>::iterator it);

    SDL_Renderer* renderer_;
    size_t capBytes_;
    size_t bytes_ = 0;
    std::list<Entry> entries_;  // most recently drawn first
    std::map<Id, std::list<Entry>::iterator> index_;
};

}  // namespace platform
