#pragma once
// The catalogue: languages, face frames, skins, hairs, bodies, flags, sports, backgrounds,
// stories and age groups, read from content/catalogue.json. Sprites are kept by name; the name
// is what analytics reports and what a screen hands to the resources to get the picture.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/scenario.h"
#include "platform/base/color.h"

namespace Brightfield {

struct LanguageData {
    std::string language;  // English name of one language of the localization table
    std::string font;      // font used by every label while this language is active
    std::string colorHex;  // not read by the game
    std::string btnSprite;
};

struct FaceData {
    std::string name, overlay, outline, mask, thumb;
};

struct BodyData {
    std::string body, cloth, thumb;
};

struct AgeData {
    std::string age;  // localization key of the group's label
    std::string btnSprite;
};

struct ScenarioPack {
    std::shared_ptr<const Scenario> scenario;  // never null once loaded (may have no rows)
    std::vector<std::string> roles;            // Speakers names a partner may take
    std::string btnSprite;
};

class AppData {
public:
    std::vector<LanguageData> languages;
    std::vector<FaceData> faces;
    std::vector<platform::Color> skins;
    std::vector<std::string> hairs;
    std::vector<BodyData> bodies;
    std::vector<std::string> flags;
    std::vector<std::string> sports;
    std::vector<std::string> backgrounds;
    std::vector<ScenarioPack> scenarios;
    std::vector<AgeData> ages;

    // The catalogue, loaded from the content folder on first use and kept for the run.
    static const AppData& Instance();
    static const std::vector<LanguageData>& Languages() { return Instance().languages; }
    static const std::vector<FaceData>& Faces() { return Instance().faces; }
    static const std::vector<platform::Color>& Skins() { return Instance().skins; }
    static const std::vector<std::string>& Hairs() { return Instance().hairs; }
    static const std::vector<BodyData>& Bodies() { return Instance().bodies; }
    static const std::vector<std::string>& Flags() { return Instance().flags; }
    static const std::vector<std::string>& Sports() { return Instance().sports; }
    static const std::vector<std::string>& Backgrounds() { return Instance().backgrounds; }
    static const std::vector<ScenarioPack>& Scenarios() { return Instance().scenarios; }
    static const std::vector<AgeData>& Ages() { return Instance().ages; }

    // The first language whose name, lower-cased, is contained in `language` lower-cased.
    static const LanguageData* GetLanguageData(const std::string& language);
    const LanguageData* getLanguageData(const std::string& language) const;

    // The catalogue from JSON text; stories are read from CONTENT_DIR/stories. Faults are
    // logged naming `source` and the entry; a bad entry is skipped, a bad file gives an empty
    // catalogue.
    static AppData Parse(const std::string& json, const std::string& contentDir, const std::string& source);
    // Where Instance() reads from (default, or empty: the first of the engine's content
    // folders that holds catalogue.json). Drops a loaded one.
    static void SetContentDir(const std::string& dir);
    // Replaces the loaded catalogue (tests).
    static void Replace(AppData data);

    // Bounds-checked element access for indices that come from outside the catalogue.
    template <class T>
    static const T* At(const std::vector<T>& items, int index) {
        if (index < 0 || static_cast<size_t>(index) >= items.size()) return nullptr;
        return &items[static_cast<size_t>(index)];
    }
};

}  // namespace Brightfield
