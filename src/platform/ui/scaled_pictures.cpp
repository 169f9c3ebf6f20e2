/*
 * Keeps ready-scaled, tinted copies of pictures as render-target textures. A list holds the
 * entries in order of use and owns the textures, while a map finds list positions by id; the two
 * must change together, along with the byte total. A lookup moves its entry to the front, and a
 * miss evicts from the back before it draws a new copy.
 */
#include "platform/ui/scaled_pictures.h"

#include <SDL.h>

namespace platform {

ScaledPictures::ScaledPictures(SDL_Renderer* renderer, size_t capBytes)
    : renderer_(renderer), capBytes_(capBytes) {}

// Destroys the textures but not the renderer. SDL frees a renderer's textures with it, so this
// object must go first.
ScaledPictures::~ScaledPictures() {
    for (auto& e : entries_)
        if (e.texture) SDL_DestroyTexture(e.texture);
}

ScaledPictures::Id ScaledPictures::idOf(const Key& k) {
    // Packs the tint one byte per channel, red highest: 255, 128, 0, 255 gives 0xFF8000FF.
    uint32_t tint = uint32_t{k.tint.r} << 24 | uint32_t{k.tint.g} << 16 | uint32_t{k.tint.b} << 8 | k.tint.a;
    return {k.upload, k.source.x, k.source.y, k.source.w, k.source.h, k.width, k.height, tint};
}

size_t ScaledPictures::entriesOf(const Texture* picture) const {
    size_t n = 0;
    for (const auto& e : entries_) n += e.picture == picture;
    return n;
}

void ScaledPictures::evict(std::list<Entry>::iterator it) {
    if (it->texture) SDL_DestroyTexture(it->texture);
    bytes_ -= it->bytes;
    // The id is read from the entry, so the index goes before the list node.
    index_.erase(it->id);
    entries_.erase(it);
}

void ScaledPictures::dropPicture(const Texture* picture) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Taken first because evict() invalidates the iterator it is given.
        auto next = std::next(it);
        if (it->picture == picture) evict(it);
        it = next;
    }
}

SDL_Texture* ScaledPictures::get(const Key& key, SDL_Texture* upload) {
    if (!renderer_ || !upload || key.width <= 0 || key.height <= 0) return nullptr;
    Id id = idOf(key);
    if (auto found = index_.find(id); found != index_.end()) {
        // splice relinks the node without invalidating iterators, so the position stored in index_
        // stays right.
        entries_.splice(entries_.begin(), entries_, found->second);
        return found->second->texture;
    }
    size_t bytes = static_cast<size_t>(key.width) * key.height * 4;
    // Checked before evicting, so a copy that can't fit does not empty the cache.
    if (bytes > capBytes_) return nullptr;
    while (!entries_.empty() && bytes_ + bytes > capBytes_) evict(std::prev(entries_.end()));

    SDL_Texture* copy = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET,
                                          key.width, key.height);
    if (!copy) return nullptr;
    SDL_SetTextureScaleMode(copy, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_BLEND);
    // The copy is the picture scaled with nearest sampling and multiplied by the tint (colour
    // and alpha), written as it is: no blending into the copy.
    SDL_Texture* target = SDL_GetRenderTarget(renderer_);
    SDL_Rect clip{};
    bool clipped = SDL_RenderIsClipEnabled(renderer_);
    if (clipped) SDL_RenderGetClipRect(renderer_, &clip);
    bool ok = SDL_SetRenderTarget(renderer_, copy) == 0;
    if (ok) {
        // Clears any clip on the copy, which would leave part of it undrawn.
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_SetTextureBlendMode(upload, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(upload, key.tint.r, key.tint.g, key.tint.b);
        SDL_SetTextureAlphaMod(upload, key.tint.a);
        ok = SDL_RenderCopy(renderer_, upload, &key.source, nullptr) == 0;
        SDL_SetTextureColorMod(upload, 255, 255, 255);
        SDL_SetTextureAlphaMod(upload, 255);
        SDL_SetTextureBlendMode(upload, SDL_BLENDMODE_BLEND);
    }
    SDL_SetRenderTarget(renderer_, target);
    // The clip is restored after the target, since it applies to the target that is current.
    SDL_RenderSetClipRect(renderer_, clipped ? &clip : nullptr);
    if (!ok) {
        SDL_DestroyTexture(copy);
        return nullptr;
    }
    entries_.push_front(Entry{id, key.picture, copy, bytes});
    index_[id] = entries_.begin();
    bytes_ += bytes;
    return copy;
}

}  // namespace platform
