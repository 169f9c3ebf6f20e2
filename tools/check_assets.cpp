/*
 * Checks that what the catalogue, the story sheets and the audio template refer to is really
 * there: sprites, fonts, speaker roles and sounds. CheckAssets runs the list, sprite and sound
 * checks in turn, and each appends a line per fault to the shared Faults without stopping at the
 * first. The pack itself is only read. Sounds take two steps: the needed names are gathered with
 * the first place that plays them, then each is looked for among the files and in the template's
 * clip lists.
 */
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "model/scenario_names.h"
#include "model/scenario_rules.h"
#include "platform/io/resources.h"
#include "platform/ui/fonts.h"
#include "tools/validate.h"

namespace Brightfield::Tools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

bool isFile(const fs::path& p) {
    // With an error_code, a path that does not exist or cannot be examined gives false and does
    // not throw.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// A sprite is drawn from art/NAME.png, rendered at build time from art/NAME.svg.
bool hasSprite(const Pack& pack, const std::string& name) {
    // An empty name counts as missing, so a blank catalogue field is reported. A name with ".." is
    // refused so that a step up out of the art folder cannot pass as a sprite.
    if (name.empty() || name.find("..") != std::string::npos) return false;
    return isFile(pack.paths.content / "art" / (name + ".svg")) ||
           isFile(pack.paths.content / "art" / (name + ".png")) ||
           isFile(pack.paths.built / "art" / (name + ".png"));
}

// A sound is made at build time from sounds/recipes/NAME.sh into sounds/NAME.wav.
bool hasSound(const Pack& pack, const std::string& name) {
    // For "SFX_Next" this tries sounds/SFX_Next.wav and then .ogg, first in the content folder and
    // then in the build folder.
    for (const auto& dir : {pack.paths.content, pack.paths.built})
        for (const char* ext : {".wav", ".ogg"})
            if (isFile(dir / "sounds" / (name + ext))) return true;
    // A recipe is enough by itself, so a pack can be checked before its sounds have been made.
    return isFile(pack.paths.content / "sounds" / "recipes" / (name + ".sh"));
}

void checkSprites(const Pack& pack, Faults& faults) {
    std::string file = pack.file("catalogue.json");
    // Puts the place and the expected source file in one line. For the second flag that reads:
    // flags[1]: no sprite "flag_gone" (art/flag_gone.svg).
    auto check = [&](const std::string& where, const std::string& name) {
        if (!hasSprite(pack, name))
            faults.push_back(file + ": " + where + ": no sprite \"" + name + "\" (art/" + name + ".svg)");
    };
    auto at = [](const char* field, size_t i) { return std::string(field) + "[" + std::to_string(i) + "]"; };
    const auto& c = pack.catalogue;
    for (size_t i = 0; i < c.languages.size(); ++i)
        check(at("languages", i) + ".btnSprite", c.languages[i].btnSprite);
    // All four pictures of a face are required, and each missing one gets its own line.
    for (size_t i = 0; i < c.faces.size(); ++i) {
        check(at("faces", i) + ".overlay", c.faces[i].overlay);
        check(at("faces", i) + ".outline", c.faces[i].outline);
        check(at("faces", i) + ".mask", c.faces[i].mask);
        check(at("faces", i) + ".thumb", c.faces[i].thumb);
    }
    for (size_t i = 0; i < c.hairs.size(); ++i) check(at("hairs", i), c.hairs[i]);
    for (size_t i = 0; i < c.bodies.size(); ++i) {
        check(at("bodies", i) + ".body", c.bodies[i].body);
        check(at("bodies", i) + ".cloth", c.bodies[i].cloth);
        check(at("bodies", i) + ".thumb", c.bodies[i].thumb);
    }
    for (size_t i = 0; i < c.flags.size(); ++i) check(at("flags", i), c.flags[i]);
    for (size_t i = 0; i < c.sports.size(); ++i) check(at("sports", i), c.sports[i]);
    for (size_t i = 0; i < c.backgrounds.size(); ++i) check(at("backgrounds", i), c.backgrounds[i]);
    for (size_t i = 0; i < c.scenarios.size(); ++i)
        check(at("scenarios", i) + ".btnSprite", c.scenarios[i].btnSprite);
    for (size_t i = 0; i < c.ages.size(); ++i) check(at("ages", i) + ".btnSprite", c.ages[i].btnSprite);
    // Fonts are not files of the art folder, so they are looked up by name through FontDirectory.
    // The loop is separate from the one for the language buttons, which puts the font faults after
    // all the sprite faults.
    for (size_t i = 0; i < c.languages.size(); ++i)
        if (!platform::FontDirectory::find(c.languages[i].font))
            faults.push_back(file + ": " + at("languages", i) + ".font: no installed font \"" +
                             c.languages[i].font + "\"");
}

// What the screens take for granted of the catalogue's lists.
void checkLists(const Pack& pack, Faults& faults) {
    std::string file = pack.file("catalogue.json");
    const auto& c = pack.catalogue;
    if (c.languages.empty()) faults.push_back(file + ": languages: no language to offer");
    if (c.ages.empty()) faults.push_back(file + ": ages: no age group (the first one prompts)");
    if (c.scenarios.empty()) faults.push_back(file + ": scenarios: no story to play");
    for (size_t i = 0; i < c.scenarios.size(); ++i) {
        const auto& roles = c.scenarios[i].roles;
        for (size_t j = 0; j < roles.size(); ++j) {
            auto speaker = ParseSpeakers(roles[j]);
            // Speakers::None is a valid speaker in the parser's eyes, but no player can take that
            // part, so it is refused together with unknown names.
            if (!speaker || *speaker == Speakers::None)
                faults.push_back(file + ": scenarios[" + std::to_string(i) + "].roles[" + std::to_string(j) +
                                 "]: \"" + roles[j] + "\" is not a speaker a player can take");
        }
        // Only the first two roles are compared, as these are the partners' roles. The size test
        // comes first because a story may list fewer than two.
        if (roles.size() >= 2 && roles[0] == roles[1])
            faults.push_back(file + ": scenarios[" + std::to_string(i) +
                             "].roles: the two partners' roles are the same");
    }
}

// The clip names an AudioController template lists, by field ("bgms", "sfxs").
std::optional<std::map<std::string, std::set<std::string>>> templateClips(const Pack& pack) {
    auto text = platform::Resources::readFile(pack.paths.content / "templates" / "AudioController.json");
    // No value means that the file could not be read, and checkSounds then skips the clip test. An
    // empty map means that it was read but lists no clips, and then every needed sound is reported
    // as absent.
    if (!text) return std::nullopt;
    // The last two arguments turn exceptions off and allow comments. Broken JSON gives a discarded
    // value, which fails the is_object test below.
    json doc = json::parse(*text, nullptr, false, true);
    std::map<std::string, std::set<std::string>> clips;
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) return clips;
    // Only components on root objects are looked at, not those on children. If several controllers
    // are found, their clips are merged into one set per field.
    for (const auto& root : doc["objects"]) {
        if (!root.is_object() || !root.contains("components") || !root["components"].is_array()) continue;
        for (const auto& c : root["components"]) {
            if (!c.is_object() || c.value("type", std::string()) != "AudioController") continue;
            for (const char* field : {"bgms", "sfxs"}) {
                auto& names = clips[field];
                if (auto it = c.find(field); it != c.end() && it->is_array())
                    for (const auto& n : *it)
                        if (n.is_string()) names.insert(n.get<std::string>());
            }
        }
    }
    return clips;
}

void checkSounds(const Pack& pack, Faults& faults) {
    std::vector<std::pair<std::string, std::string>> sounds;  // name, who plays it
    std::set<std::string> seen;
    // The first place to ask for a name is the one shown in the fault. The set refuses repeats,
    // while the vector keeps the order in which the names were asked for, and so the order of the
    // report.
    auto need = [&](const std::string& name, const std::string& where) {
        if (seen.insert(name).second) sounds.emplace_back(name, where);
    };
    const std::string game = "the game";
    need("BGM_Main", game);
    need("BGM_Epilogue", game);
    std::string catalogue = pack.file("catalogue.json");
    const auto& backgrounds = pack.catalogue.backgrounds;
    // Every background has music of its own: one called Park needs "BGM_Park".
    for (size_t i = 0; i < backgrounds.size(); ++i)
        need("BGM_" + backgrounds[i], catalogue + ": backgrounds[" + std::to_string(i) + "]");
    for (const char* sfx : {"SFX_Next", "SFX_Back", "SFX_PopUp", "SFX_Choice", "SFX_Interrupt"})
        need(sfx, game);
    Faults ignored;  // sheet reading faults are reported by the story check
    for (const Scenario& sheet : PackSheets(pack, ignored)) {
        for (size_t i = 0; i < sheet.dataArray.size(); ++i) {
            const auto& row = sheet.dataArray[i];
            if (row.type != "Action") continue;
            auto command = ParseAction(row.content);
            if (command.kind != ActionCommand::Kind::Background) continue;
            // A background with no sprite fades to black and ends on "SFX_" + its name.
            bool known =
                std::find(backgrounds.begin(), backgrounds.end(), command.argument) != backgrounds.end();
            // Sheet rows count from 1 with the header as the first, so entry 0 of dataArray is row
            // 2.
            if (!known)
                need("SFX_" + command.argument, pack.storyFile(sheet) + " row " + std::to_string(i + 2));
        }
    }
    auto clips = templateClips(pack);
    std::string audio = pack.file("templates/AudioController.json");
    // The two tests are independent, so a sound with neither a file nor a clip entry gives two
    // lines.
    for (const auto& [name, where] : sounds) {
        if (!hasSound(pack, name))
            faults.push_back(pack.file("sounds/recipes/" + name + ".sh") + ": no recipe for the sound \"" +
                             name + "\" (played by " + where + ")");
        if (clips) {
            // Searching back from position 0 makes this a starts-with test: "BGM_Main" belongs in
            // bgms, and any name without that prefix in sfxs.
            const char* field = name.rfind("BGM_", 0) == 0 ? "bgms" : "sfxs";
            if (!(*clips)[field].count(name))
                faults.push_back(audio + ": AudioController." + field + " has no clip \"" + name +
                                 "\" (played by " + where + ")");
        }
    }
}

}  // namespace

void CheckAssets(const Pack& pack, Faults& faults) {
    checkLists(pack, faults);
    checkSprites(pack, faults);
    checkSounds(pack, faults);
}

}  // namespace Brightfield::Tools
