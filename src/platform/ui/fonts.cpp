/*
 * Looks fonts up by name in an index of font files, then opens and rasterises them through
 * SDL_ttf. A lookup fills the index on first need by walking the folders, and adding a folder
 * empties it so that the next lookup walks them again. Opened faces sit in a process-wide table
 * keyed by path and size, which shares ownership with the callers. The library is started on the
 * first open that misses this table, so a null result can mean a failed start as well as a bad
 * file.
 */
#include "platform/ui/fonts.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/base/log.h"
#include "platform/base/strings.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// Gives the form in which names are compared: spaces, '-' and '_' are dropped and ASCII letters
// lowered, so "Noto Sans-Bold" becomes "notosansbold". Index keys and looked-up names must both
// pass through here or they stop matching.
std::string normalize(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '-' || c == '_') continue;
        out.push_back(lowerAscii(c));
    }
    return out;
}

bool isFontFile(const fs::path& p) {
    std::string ext = normalize(p.extension().string());
    return ext == ".ttf" || ext == ".otf";
}

struct Index {
    std::vector<std::string> extraDirs;
    std::map<std::string, std::string> byName;  // normalized stem -> path
    bool built = false;

    // Adds one folder tree to the index. A folder that is missing is skipped, and an error during
    // the walk ends it while the files found up to then are still indexed.
    void scan(const fs::path& dir) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) return;
        std::vector<fs::path> files;
        for (auto it =
                 fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec) && isFontFile(it->path())) files.push_back(it->path());
        }
        // Sorted, so the same name always finds the same file; .ttf before .otf.
        std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
            bool at = normalize(a.extension().string()) == ".ttf";
            bool bt = normalize(b.extension().string()) == ".ttf";
            if (at != bt) return at;
            return a < b;
        });
        // emplace keeps an entry that is already there, so the first file for a name wins, both
        // within this sorted list and across scans.
        for (const auto& f : files) byName.emplace(normalize(f.stem().string()), f.string());
    }

    void build() {
        if (built) return;
        // Set before the scans, so a build that finds no fonts is not repeated on later lookups.
        built = true;
        // The order of the scans is the priority: added folders in the order they were added, then
        // the user's, then the system's.
        for (const auto& d : extraDirs) scan(d);
        if (const char* home = std::getenv("HOME")) scan(fs::path(home) / ".local/share/fonts");
        scan("/usr/local/share/fonts");
        scan("/usr/share/fonts");
    }
};

Index& index() {
    static Index i;
    return i;
}

bool ttfReady() {
    // The static runs the start-up once and keeps its result, so a failed start is logged once and
    // not tried again.
    static const bool ok = [] {
        if (TTF_WasInit() || TTF_Init() == 0) return true;
        log(std::string("Text: SDL_ttf could not start: ") + TTF_GetError());
        return false;
    }();
    return ok;
}

}  // namespace

std::optional<std::string> FontDirectory::find(std::string_view name) {
    if (name.empty()) return std::nullopt;
    fs::path asPath{std::string(name)};
    std::error_code ec;
    // An existing font file is returned as given, without building the index.
    if (isFontFile(asPath) && fs::is_regular_file(asPath, ec)) return asPath.string();
    auto& idx = index();
    idx.build();
    std::string key = normalize(name);
    // A file name that is not a path to a file is still looked up by its stem: "NotoSans.ttf"
    // becomes "notosans.ttf", then "notosans".
    if (key.size() > 4 && (key.ends_with(".ttf") || key.ends_with(".otf"))) key.resize(key.size() - 4);
    // The exact name comes first, so "notosans" prefers NotoSans.ttf and falls back to
    // "notosansregular".
    for (const auto& candidate : {key, key + "regular"}) {
        auto it = idx.byName.find(candidate);
        if (it != idx.byName.end()) return it->second;
    }
    return std::nullopt;
}

void FontDirectory::addSearchPath(const std::string& dir) {
    auto& idx = index();
    idx.extraDirs.push_back(dir);
    // The whole index is rebuilt because emplace would let names already indexed beat those in the
    // new folder, which must come before the system ones.
    idx.byName.clear();
    idx.built = false;
}

std::optional<std::string> FontDirectory::fallbackFile() {
    for (const char* n : {"DejaVuSans", "NotoSans"})
        if (auto f = find(n)) return f;
    auto& idx = index();
    idx.build();
    // The map is ordered, so the last resort is the font whose normalized name sorts first.
    if (!idx.byName.empty()) return idx.byName.begin()->second;
    return std::nullopt;
}

struct FontFace::Handle {
    TTF_Font* font = nullptr;
    ~Handle() {
        if (font) TTF_CloseFont(font);
    }
};

FontFace::FontFace(std::string path, int size, std::unique_ptr<Handle> handle)
    : path_(std::move(path)), size_(size), handle_(std::move(handle)) {}

// Defined here, where Handle is complete, because unique_ptr needs the full type to delete it.
FontFace::~FontFace() = default;

std::shared_ptr<FontFace> FontFace::open(const std::string& path, int sizePx) {
    static std::map<std::pair<std::string, int>, std::shared_ptr<FontFace>> faces;
    // Clamped before the key is made, so sizes 0 and 1 share one face.
    sizePx = std::clamp(sizePx, 1, 1024);
    auto key = std::pair{path, sizePx};
    if (auto it = faces.find(key); it != faces.end()) return it->second;
    if (!ttfReady()) return nullptr;
    auto handle = std::make_unique<Handle>();
    handle->font = TTF_OpenFont(path.c_str(), sizePx);
    // A failure is not stored, so asking again tries the file again and logs again.
    if (!handle->font) {
        log("Text: cannot open font " + path + ": " + TTF_GetError());
        return nullptr;
    }
    TTF_SetFontKerning(handle->font, 1);
    std::shared_ptr<FontFace> face(new FontFace(path, sizePx, std::move(handle)));
    faces.emplace(key, face);
    return face;
}

int FontFace::ascent() const { return TTF_FontAscent(handle_->font); }
int FontFace::descent() const { return TTF_FontDescent(handle_->font); }
int FontFace::lineSkip() const { return TTF_FontLineSkip(handle_->font); }

bool FontFace::hasGlyph(char32_t cp) const {
    return TTF_GlyphIsProvided32(handle_->font, static_cast<Uint32>(cp)) != 0;
}

int FontFace::advance(char32_t cp) const {
    int minx, maxx, miny, maxy, adv = 0;
    if (TTF_GlyphMetrics32(handle_->font, static_cast<Uint32>(cp), &minx, &maxx, &miny, &maxy, &adv) != 0)
        return 0;
    return adv;
}

int FontFace::kerning(char32_t previous, char32_t cp) const {
    // SDL_ttf looks both glyphs up again on every call (and may load them from the file).
    const uint64_t key = (uint64_t(previous) << 32) | cp;
    if (auto it = kerning_.find(key); it != kerning_.end()) return it->second;
    int k =
        TTF_GetFontKerningSizeGlyphs32(handle_->font, static_cast<Uint32>(previous), static_cast<Uint32>(cp));
    kerning_.emplace(key, k);
    return k;
}

GlyphBitmap FontFace::render(char32_t cp) const {
    GlyphBitmap g;
    int minx, maxx, miny, maxy, adv;
    if (TTF_GlyphMetrics32(handle_->font, static_cast<Uint32>(cp), &minx, &maxx, &miny, &maxy, &adv) != 0)
        return g;
    SDL_Surface* s = TTF_RenderGlyph32_Blended(handle_->font, static_cast<Uint32>(cp), {255, 255, 255, 255});
    if (!s) return g;
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> guard(s, SDL_FreeSurface);
    // The scan below reads pixels directly as 32-bit words with alpha in the top byte, so other
    // formats and surfaces that need locking are converted first.
    if (s->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_MUSTLOCK(s)) {
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        if (!c) return g;
        // Frees the first surface; the guard now owns the converted one.
        guard.reset(c);
        s = c;
    }
    // SDL_ttf draws the glyph with its pen at x = max(0, -minx) and the font's ascent line
    // at y = max(0, maxy - ascent); the ink box is found by scanning the coverage.
    const int penX = std::max(0, -minx);
    // With an ascent of 20 and a glyph reaching 23 above the baseline, the baseline is row 3 + 20
    // = 23, so ink starting at row 0 gets top = -23.
    const int baseline = std::max(0, maxy - ascent()) + ascent();
    // Starts as an inverted box, so the first covered pixel sets all four sides and x1 stays -1
    // when there is no ink.
    int x0 = s->w, x1 = -1, y0 = s->h, y1 = -1;
    auto alphaAt = [&](int x, int y) {
        // Rows are stepped by pitch, in bytes, since a row may be padded beyond its width.
        const auto* row = static_cast<const uint8_t*>(s->pixels) + size_t(s->pitch) * y;
        return static_cast<uint8_t>(reinterpret_cast<const uint32_t*>(row)[x] >> 24);
    };
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            if (alphaAt(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return g;
    g.width = x1 - x0 + 1;
    g.height = y1 - y0 + 1;
    g.left = x0 - penX;
    g.top = y0 - baseline;
    g.alpha.resize(size_t(g.width) * g.height);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) g.alpha[size_t(y) * g.width + x] = alphaAt(x0 + x, y0 + y);
    return g;
}

}  // namespace platform
