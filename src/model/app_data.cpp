/*
 * Reads the catalogue from JSON into one shared AppData, created by the first Instance call and
 * kept until SetContentDir or Replace drops it. Parse goes through the lists one by one with two
 * helpers: names for plain texts and records for objects. Both log a bad entry and leave it out,
 * so one mistake does not cost the whole list. Stories are loaded along with their scenario
 * entries, which makes the first access the slow one.
 */
#include "model/app_data.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/base/strings.h"
#include "platform/io/resources.h"

namespace Brightfield {
namespace {

// Empty: the content folders of the engine's resources.
std::string& contentDir() {
    static std::string dir;
    return dir;
}

// Null means not loaded yet. Resetting or replacing it destroys the old catalogue, so references
// and pointers taken from Instance before that are no longer valid.
std::unique_ptr<AppData>& loaded() {
    static std::unique_ptr<AppData> data;
    return data;
}

using nlohmann::json;

// Clears ok on a missing or non-text value but never sets it, so one fault among several keys
// sticks. Callers read on after a fault, so each missing key of an entry is logged in one pass.
std::string str(const json& o, const char* key, const std::string& where, bool& ok) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) {
        platform::log(where + ": missing text \"" + key + "\"");
        ok = false;
        return {};
    }
    return it->get<std::string>();
}

std::vector<std::string> names(const json& root, const char* key, const std::string& source) {
    std::vector<std::string> out;
    auto it = root.find(key);
    // An absent list is allowed and gives an empty result without a log line.
    if (it == root.end()) return out;
    if (!it->is_array()) {
        platform::log(source + ": \"" + key + "\" is not a list");
        return out;
    }
    for (size_t i = 0; i < it->size(); ++i) {
        const auto& v = (*it)[i];
        // Skipped entries close the gap: ["a", 5, "b"] becomes {"a", "b"}, with "b" at index 1
        // instead of 2. Indices kept elsewhere refer to the list after skipping.
        if (v.is_string()) out.push_back(v.get<std::string>());
        else platform::log(source + ": " + key + "[" + std::to_string(i) + "] is not a sprite name");
    }
    return out;
}

// Calls fn(entry, where) for every object of root[key]; fn returns false to skip the entry.
template <class T, class Fn>
std::vector<T> records(const json& root, const char* key, const std::string& source, Fn fn) {
    std::vector<T> out;
    auto it = root.find(key);
    if (it == root.end()) return out;
    if (!it->is_array()) {
        platform::log(source + ": \"" + key + "\" is not a list");
        return out;
    }
    for (size_t i = 0; i < it->size(); ++i) {
        std::string where = source + ": " + key + "[" + std::to_string(i) + "]";
        const auto& v = (*it)[i];
        if (!v.is_object()) {
            platform::log(where + " is not an object");
            continue;
        }
        // The callback drops its entry by clearing this flag through the reference; its returned
        // item is then discarded.
        bool ok = true;
        T item = fn(v, where, ok);
        if (ok) out.push_back(std::move(item));
    }
    return out;
}

}  // namespace

AppData AppData::Parse(const std::string& text, const std::string& dir, const std::string& source) {
    AppData data;
    // The false turns exceptions off, so broken text comes back as a discarded value, tested on
    // the next line.
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        platform::log(source + ": not a JSON object; the catalogue is empty");
        return data;
    }
    data.languages =
        records<LanguageData>(root, "languages", source, [](const json& v, const std::string& w, bool& ok) {
            LanguageData d;
            d.language = str(v, "language", w, ok);
            d.font = str(v, "font", w, ok);
            d.btnSprite = str(v, "btnSprite", w, ok);
            // Optional, so a missing colour does not reject the language.
            if (auto c = v.find("colorHex"); c != v.end() && c->is_string()) d.colorHex = *c;
            return d;
        });
    data.faces = records<FaceData>(root, "faces", source, [](const json& v, const std::string& w, bool& ok) {
        FaceData d;
        d.name = str(v, "name", w, ok);
        d.overlay = str(v, "overlay", w, ok);
        d.outline = str(v, "outline", w, ok);
        d.mask = str(v, "mask", w, ok);
        d.thumb = str(v, "thumb", w, ok);
        return d;
    });
    if (auto it = root.find("skins"); it != root.end() && it->is_array()) {
        for (size_t i = 0; i < it->size(); ++i) {
            const auto& v = (*it)[i];
            // Stays empty for a non-text entry as well as for text that is no colour, so both end
            // in the same log line.
            std::optional<platform::Color> c;
            if (v.is_string()) c = platform::Color::fromHex(v.get<std::string>());
            if (c) data.skins.push_back(*c);
            else platform::log(source + ": skins[" + std::to_string(i) + "] is not a colour");
        }
    }
    data.hairs = names(root, "hairs", source);
    data.bodies =
        records<BodyData>(root, "bodies", source, [](const json& v, const std::string& w, bool& ok) {
            BodyData d;
            d.body = str(v, "body", w, ok);
            d.cloth = str(v, "cloth", w, ok);
            d.thumb = str(v, "thumb", w, ok);
            return d;
        });
    data.flags = names(root, "flags", source);
    data.sports = names(root, "sports", source);
    data.backgrounds = names(root, "backgrounds", source);
    data.scenarios = records<ScenarioPack>(
        root, "scenarios", source, [&dir](const json& v, const std::string& w, bool& ok) {
            ScenarioPack p;
            std::string sheet = str(v, "scenario", w, ok);
            p.btnSprite = str(v, "btnSprite", w, ok);
            if (auto r = v.find("roles"); r != v.end() && r->is_array()) {
                for (const auto& role : *r)
                    if (role.is_string()) p.roles.push_back(role.get<std::string>());
            }
            // Only logged: the entry is kept, so code that picks roles must cope with a shorter
            // list.
            if (p.roles.size() < 2) platform::log(w + ": fewer than two roles");
            // The story is read only when both texts were present, and an entry without them is
            // dropped, so a kept pack has a non-null scenario.
            if (ok) p.scenario = std::make_shared<const Scenario>(Scenario::Load(dir, sheet));
            return p;
        });
    data.ages = records<AgeData>(root, "ages", source, [](const json& v, const std::string& w, bool& ok) {
        AgeData d;
        d.age = str(v, "age", w, ok);
        d.btnSprite = str(v, "btnSprite", w, ok);
        return d;
    });
    return data;
}

const AppData& AppData::Instance() {
    auto& data = loaded();
    if (!data) {
        std::string dir = contentDir();
        if (dir.empty()) {
            auto found = platform::Resources::find("catalogue.json");
            // The fallback is relative to the working directory.
            dir = found ? found->parent_path().string() : "content";
        }
        std::string path = dir + "/catalogue.json";
        std::ifstream in(path, std::ios::binary);
        std::stringstream buf;
        if (in) buf << in.rdbuf();
        else platform::log("AppData: cannot read " + path);
        // After a failed read the text is empty, which Parse rejects as no JSON object. The empty
        // catalogue is stored all the same, so later calls do not try the file again.
        data = std::make_unique<AppData>(Parse(buf.str(), dir, path));
    }
    return *data;
}

void AppData::SetContentDir(const std::string& dir) {
    // Only the path changes here; the next Instance call does the loading.
    contentDir() = dir;
    loaded().reset();
}

void AppData::Replace(AppData data) { loaded() = std::make_unique<AppData>(std::move(data)); }

const LanguageData* AppData::GetLanguageData(const std::string& language) {
    return Instance().getLanguageData(language);
}

const LanguageData* AppData::getLanguageData(const std::string& language) const {
    // The argument may be longer than the entry's name: "English (UK)" matches an entry "English".
    // If several entries match, the earlier one in the catalogue wins.
    std::string wanted = platform::lower(language);
    for (const auto& entry : languages)
        if (wanted.find(platform::lower(entry.language)) != std::string::npos) return &entry;
    return nullptr;
}

}  // namespace Brightfield
