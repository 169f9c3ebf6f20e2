/*
 * Maps names to files under a list of root folders and keeps loaded sprites and clips in one cache
 * for the whole process. A request looks in the cache first, then find() walks the roots in order,
 * and what was loaded is stored under its name. Users share ownership with the cache, and
 * releaseUnused() reads the reference counts to see which sprites only the cache still holds.
 */
#include "platform/io/resources.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/base/log.h"
#include "platform/io/wav.h"

#ifndef BF_SOURCE_CONTENT_DIR
#define BF_SOURCE_CONTENT_DIR ""
#endif

namespace platform {
namespace fs = std::filesystem;
namespace {
struct Cache {
    std::vector<fs::path> roots;
    // True once the roots were chosen by any route, even as an empty list, so that ensureRoots()
    // does not replace them.
    bool configured = false;
    // std::less<> allows a lookup by string_view without building a string.
    std::map<std::string, SpritePtr, std::less<>> sprites;
    std::set<std::string, std::less<>> registered;  // by addSprite: never released
    std::map<std::string, AudioClipPtr, std::less<>> clips;
};
Cache& cache() {
    static Cache c;
    return c;
}
void ensureRoots() {
    auto& c = cache();
    if (c.configured) return;
    c.configured = true;
    std::string src = BF_SOURCE_CONTENT_DIR;
    if (!src.empty()) {
        // A source folder of /a/content gives /a/build/content first, then /a/content.
        fs::path built = fs::path(src).parent_path() / "build" / "content";
        c.roots = {built, src};
    }
}

}  // namespace

std::shared_ptr<Sprite> Sprite::fromTexture(std::shared_ptr<Texture> texture, std::string name) {
    auto s = std::make_shared<Sprite>();
    s->name = std::move(name);
    // Takes the size before the pointer is moved away below; without a texture the rect keeps its
    // default.
    if (texture)
        s->rect = {0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    s->texture = std::move(texture);
    return s;
}

void Resources::setRoots(std::vector<fs::path> roots) {
    auto& c = cache();
    c.roots = std::move(roots);
    c.configured = true;
    // Entries from the old roots must not answer for the new ones. Registered sprites go too.
    clearCache();
}

const std::vector<fs::path>& Resources::roots() {
    ensureRoots();
    return cache().roots;
}

void Resources::configureDefault(const fs::path& programDir) {
    auto& c = cache();
    c.configured = true;
    // Unlike setRoots(), this leaves entries that are already cached in place.
    c.roots.clear();
    // An installed program (PREFIX/bin) reads PREFIX/share/brightfield/content and nothing
    // else; a program in its build folder reads the generated art and sounds there and the
    // rest from the source tree.
    std::error_code ec;
    fs::path installed = programDir / ".." / "share" / "brightfield" / "content";
    if (fs::is_directory(installed, ec)) {
        c.roots.push_back(installed);
        return;
    }
    c.roots.push_back(programDir / ".." / "content");
    std::string src = BF_SOURCE_CONTENT_DIR;
    if (!src.empty()) c.roots.push_back(src);
}

std::optional<fs::path> Resources::find(std::string_view relativePath) {
    ensureRoots();
    std::string rel(relativePath);
    // Matches two dots anywhere, so "a..b" is refused as well.
    if (rel.find("..") != std::string::npos) return std::nullopt;  // stay inside the roots
    for (auto& r : cache().roots) {
        // With an error code, a missing root counts as a miss instead of throwing.
        std::error_code ec;
        fs::path p = r / rel;
        if (fs::is_regular_file(p, ec)) return p;
    }
    return std::nullopt;
}

std::optional<std::string> Resources::readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

SpritePtr Resources::sprite(std::string_view name) {
    auto& c = cache();
    if (auto it = c.sprites.find(name); it != c.sprites.end()) return it->second;
    // Every root is searched for art/ before any is searched for sprites/. Misses are not cached,
    // so a file added later is found.
    auto path = find("art/" + std::string(name) + ".png");
    if (!path) path = find("sprites/" + std::string(name) + ".png");
    if (!path) {
        log("Resources: no sprite \"" + std::string(name) + "\"");
        return nullptr;
    }
    // Only the header now: the pixels are decoded when the picture is first drawn or read.
    auto tex = Texture::openFile(path->string());
    if (!tex) return nullptr;
    auto s = Sprite::fromTexture(tex, std::string(name));
    c.sprites.emplace(std::string(name), s);
    return s;
}

std::shared_ptr<Texture> Resources::texture(std::string_view name) {
    auto s = sprite(name);
    return s ? s->texture : nullptr;
}

AudioClipPtr Resources::audioClip(std::string_view name) {
    auto& c = cache();
    if (auto it = c.clips.find(name); it != c.clips.end()) return it->second;
    std::optional<fs::path> path;
    // A .wav in the last root still wins over an .ogg in the first.
    for (const char* ext : {".wav", ".ogg"})
        if (!path) path = find("sounds/" + std::string(name) + ext);
    if (!path) {
        log("Resources: no audio clip \"" + std::string(name) + "\"");
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::string(name);
    clip->path = path->string();
    // For an .ogg the length stays 0, meaning unknown.
    if (path->extension() == ".wav") clip->length = wavLength(clip->path);
    c.clips.emplace(std::string(name), clip);
    return clip;
}

std::optional<std::string> Resources::text(std::string_view name) {
    std::string n(name);
    // The bare name comes last: "menu.json" is first looked for as "menu.json.json". Texts are not
    // cached, so each call reads the file again.
    for (const std::string& candidate : {n + ".json", n + ".csv", "stories/" + n + ".csv", n})
        if (auto p = find(candidate)) return readFile(*p);
    return std::nullopt;
}

void Resources::addSprite(SpritePtr sprite) {
    if (!sprite) return;
    cache().registered.insert(sprite->name);
    // Replaces a sprite of the same name; whoever holds the old one keeps it.
    cache().sprites[sprite->name] = sprite;
}

void Resources::clearCache() {
    cache().sprites.clear();
    cache().registered.clear();
    cache().clips.clear();
}

size_t Resources::releaseUnused() {
    auto& c = cache();
    size_t released = 0;
    for (auto it = c.sprites.begin(); it != c.sprites.end();) {
        const SpritePtr& s = it->second;
        // A count of 1 is the cache's own reference, and `s` is a reference so as not to add one.
        // A sprite also used by one scene object has 2 and stays, as does one whose texture is
        // held elsewhere.
        bool unused = s.use_count() == 1 && (!s->texture || s->texture.use_count() == 1);
        if (unused && !c.registered.contains(it->first)) {
            // erase() returns the next entry; the old iterator is no longer valid.
            it = c.sprites.erase(it);
            ++released;
        } else {
            ++it;
        }
    }
    return released;
}

size_t Resources::cachedSpriteCount() { return cache().sprites.size(); }

}  // namespace platform
