/*
 * Checks the localization table against everything that shows text. neededKeys gathers the keys
 * from a fixed list, the catalogue, the story screen, the sheets and the labels in scene and
 * template files, and Needed remembers the first place that asks for each. CheckKeys then looks up
 * every key in every language of the table, tests the texts that take a value for their {0}, and
 * compares the languages of the table with those of the catalogue in both directions.
 */
#include <algorithm>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "model/scenario_names.h"
#include "platform/base/strings.h"
#include "platform/io/resources.h"
#include "tools/validate.h"

namespace Brightfield::Tools {
namespace {

using nlohmann::json;

// The keys to look for, each with the first place that needs it.
class Needed {
public:
    void add(const std::string& key, const std::string& where) {
        // emplace refuses a key that is already there, so the first place is kept and the key
        // enters order_ only once. The two members therefore always hold the same keys.
        if (where_.emplace(key, where).second) order_.push_back(key);
    }
    const std::vector<std::string>& keys() const { return order_; }
    // at throws for a key that was never added, so pass only keys taken from keys().
    const std::string& where(const std::string& key) const { return where_.at(key); }

private:
    // Keeps the order in which keys were added, which the sorted map would lose; faults are
    // reported in this order.
    std::vector<std::string> order_;
    std::map<std::string, std::string> where_;
};

// The keys the game puts words of the table into (the lobby's partner prompts, the
// dialogue's role banner), formatted in every language.
const std::vector<std::string> kWorded = {"Instruction_Partner_Send", "Instruction_Partner_Wait",
                                          "Instruction_Partner_Receive", "UI_Dialogue_Role"};

// LocalizedText labels of a scene or template file: their keys, by object path.
void labelKeys(const json& object, const std::string& parent, const std::string& file, Needed& needed) {
    if (!object.is_object()) return;
    std::string name = object.value("name", std::string("?"));
    // The path grows with each level: a root Canvas with a child Play gives "Canvas/Play". An
    // object without a name shows as "?".
    std::string path = parent.empty() ? name : parent + "/" + name;
    if (auto it = object.find("components"); it != object.end() && it->is_array())
        for (const auto& c : *it)
            if (c.is_object() && c.value("type", std::string()) == "LocalizedText") {
                auto key = c.find("key");
                // A label whose key is absent or is not a string adds nothing.
                if (key != c.end() && key->is_string()) needed.add(*key, file + ": " + path);
            }
    if (auto it = object.find("children"); it != object.end() && it->is_array())
        for (const auto& child : *it) labelKeys(child, path, file, needed);
}

void fileLabelKeys(const Pack& pack, const char* folder, Needed& needed) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // If the folder cannot be opened, ec takes the error and the loop has no entries, so the
    // folder simply adds no keys.
    for (const auto& e : std::filesystem::directory_iterator(pack.paths.content / folder, ec))
        if (e.path().extension() == ".json") files.push_back(e.path());
    // The files are sorted because the first place to need a key is the one named in the fault,
    // and that must not depend on directory order.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        auto text = platform::Resources::readFile(path);
        if (!text) continue;
        json doc = json::parse(*text, nullptr, false, true);
        if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) continue;
        std::string file = pack.file(std::filesystem::path(folder) / path.filename());
        for (const auto& root : doc["objects"]) labelKeys(root, "", file, needed);
    }
}

// Gathers the keys from the most general source to the most particular. The order matters: a key
// wanted both by a story row and by a scene label is reported under the row, because the sheets
// are read before the labels.
Needed neededKeys(const Pack& pack, Faults& faults) {
    Needed needed;
    const std::string game = "the game";
    for (const char* key : {"PopUp_About_Detail", "Instruction_Story", "Story_None", "Mascot_Avatar",
                            "Mascot_Avatar2", "Share_Location", "Instruction_Partner_Send",
                            "Instruction_Partner_Wait", "Instruction_Partner_Receive", "You"})
        needed.add(key, game);
    std::string catalogue = pack.file("catalogue.json");
    const auto& c = pack.catalogue;
    for (size_t i = 0; i < c.scenarios.size(); ++i) {
        std::string where = catalogue + ": scenarios[" + std::to_string(i) + "]";
        const auto& sheet = c.scenarios[i].scenario;
        // A scenario may have no sheet; then only its roles add keys.
        if (sheet) {
            needed.add("Story_" + sheet->name, where);
            needed.add("Header_" + sheet->name, where);
        }
        // A name that is not a speaker is reported by the catalogue check, so it is not asked for
        // here as a missing key too.
        for (const auto& role : c.scenarios[i].roles)
            if (auto s = ParseSpeakers(role); s && *s != Speakers::None) needed.add(role, where + ".roles");
    }
    for (size_t i = 0; i < c.ages.size(); ++i)
        needed.add(c.ages[i].age, catalogue + ": ages[" + std::to_string(i) + "]");
    for (const auto& key : pack.storyScreenKeys)
        needed.add(key, pack.file("scenes/Story.json") + ": StoryScreen");
    for (const Scenario& sheet : PackSheets(pack, faults)) {
        std::string file = pack.storyFile(sheet);
        for (size_t i = 0; i < sheet.dataArray.size(); ++i) {
            const auto& row = sheet.dataArray[i];
            // The header is row 1, so dataArray[2] is reported as row 4.
            std::string where = file + " row " + std::to_string(i + 2);
            if (!row.stringcode.empty()) needed.add(row.stringcode, where);
            // The speaker's name as written in the sheet is itself a key. It may recur on many
            // rows, but only the first place is kept.
            if (auto s = ParseSpeakers(row.speaker); s && *s != Speakers::None)
                needed.add(row.speaker, where + " (speaker)");
        }
    }
    fileLabelKeys(pack, "scenes", needed);
    fileLabelKeys(pack, "templates", needed);
    return needed;
}

std::string languageName(const platform::LanguageRecord& l) { return l.englishName + " (" + l.code + ")"; }

}  // namespace

void CheckKeys(const Pack& pack, Faults& faults) {
    if (!pack.tableLoaded) return;  // the reading fault is already reported
    std::string table = pack.file("localization.csv");
    const auto& languages = pack.table.languages();
    Faults ignored;  // sheet reading faults are reported by the story check
    Needed needed = neededKeys(pack, ignored);
    for (const auto& key : needed.keys()) {
        std::vector<std::string> missing;
        for (const auto& l : languages)
            if (!pack.table.find(key, l.code)) missing.push_back(languageName(l));
        // This must come before the size comparison: in a table without languages both counts are
        // 0, and each key would be reported as unknown.
        if (missing.empty()) continue;
        // A key absent from every language gives one line saying so, not one line per language. If
        // the table has English and Arabic and only the Arabic is absent, the loop below gives a
        // single line for Arabic.
        if (missing.size() == languages.size()) {
            faults.push_back(table + ": no key \"" + key + "\" (needed by " + needed.where(key) + ")");
            continue;
        }
        for (const auto& m : missing)
            faults.push_back(table + ": key \"" + key + "\" has no " + m + " text (needed by " +
                             needed.where(key) + ")");
    }
    // Words of the table go into a {0} in every language, Arabic too.
    for (const auto& key : kWorded)
        for (const auto& l : languages) {
            auto text = pack.table.find(key, l.code);
            // Only a text that exists is tested for its placeholder; an absent one is passed over
            // here.
            if (text && text->find("{0}") == std::string::npos)
                faults.push_back(table + ": key \"" + key + "\" in " + languageName(l) +
                                 " has no {0} for the value the game puts in");
        }
    // Each language of the table needs its catalogue entry (font, button), and back.
    std::string catalogue = pack.file("catalogue.json");
    for (const auto& l : languages)
        if (!pack.catalogue.getLanguageData(platform::lower(l.englishName)))
            faults.push_back(catalogue + ": languages: no entry for " + languageName(l) +
                             " of the localization table");
    for (size_t i = 0; i < pack.catalogue.languages.size(); ++i) {
        const auto& name = pack.catalogue.languages[i].language;
        // The comparison ignores case and accepts a part of the name, so a catalogue entry
        // "chinese" would match a table language called "Chinese Simplified".
        bool found = std::any_of(languages.begin(), languages.end(), [&](const auto& l) {
            return platform::lower(l.englishName).find(platform::lower(name)) != std::string::npos;
        });
        if (!found)
            faults.push_back(catalogue + ": languages[" + std::to_string(i) + "]: \"" + name +
                             "\" is not a language of the localization table");
    }
}

}  // namespace Brightfield::Tools
