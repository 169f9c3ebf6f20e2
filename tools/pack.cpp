/*
 * Loads the catalogue, the localization table and the story screen's text keys into one Pack. A
 * piece that cannot be read leaves its part of the Pack at its default and does not stop the next,
 * so one run can report faults from all three. They are added in reading order: catalogue, table,
 * screen.
 */
#include "tools/pack.h"

#include <nlohmann/json.hpp>

#include "platform/io/resources.h"

namespace Brightfield::Tools {
namespace {

using nlohmann::json;

// The first component of `type` in an object tree, or nullptr.
const json* findComponent(const json& object, std::string_view type) {
    // An object's own components are searched before its children, depth first. The result points
    // into the tree, so it is valid only while that tree lives.
    if (!object.is_object()) return nullptr;
    if (auto it = object.find("components"); it != object.end() && it->is_array())
        for (const auto& c : *it)
            if (c.is_object() && c.value("type", std::string()) == type) return &c;
    if (auto it = object.find("children"); it != object.end() && it->is_array())
        for (const auto& child : *it)
            if (const json* found = findComponent(child, type)) return found;
    return nullptr;
}

void readStoryScreen(Pack& pack, Faults& faults) {
    std::string file = pack.file("scenes/Story.json");
    auto text = platform::Resources::readFile(pack.paths.content / "scenes" / "Story.json");
    if (!text) return;  // the scene check reports a missing scene
    // Parses without exceptions and with comments allowed. Broken text gives a discarded value,
    // which is not an object and so ends in the missing-component fault below.
    json doc = json::parse(*text, nullptr, false, true);
    const json* screen = nullptr;
    if (doc.is_object() && doc.contains("objects") && doc["objects"].is_array())
        for (const auto& root : doc["objects"])
            if ((screen = findComponent(root, "StoryScreen"))) break;
    if (!screen) {
        faults.push_back(file + ": no StoryScreen component holds the story screen's texts");
        return;
    }
    if (auto it = screen->find("firstText"); it != screen->end() && it->is_string())
        pack.storyScreenKeys.push_back(*it);
    else faults.push_back(file + ": StoryScreen.firstText: no localization key");
    auto texts = screen->find("texts");
    // Only strings are counted: five entries of which two are numbers give 3 and a fault. More
    // than 4 pass, and firstText is not included.
    size_t count = 0;
    if (texts != screen->end() && texts->is_array())
        for (const auto& key : *texts)
            if (key.is_string()) {
                pack.storyScreenKeys.push_back(key);
                ++count;
            }
    if (count < 4)
        faults.push_back(file + ": StoryScreen.texts: holds " + std::to_string(count) +
                         " localization keys; the story screen needs 4");
}

}  // namespace

std::string Pack::file(const std::filesystem::path& relative) const {
    // Normalising works on the text alone, without touching the disk: "./content" with
    // "stories/A.csv" gives "content/stories/A.csv".
    return (paths.content / relative).lexically_normal().string();
}

std::string Pack::storyFile(const Scenario& sheet) const {
    return file(std::filesystem::path("stories") / (sheet.name + ".csv"));
}

Pack ReadPack(const PackPaths& paths, Faults& faults) {
    Pack pack;
    pack.paths = paths;
    std::string catalogue = pack.file("catalogue.json");
    if (auto text = platform::Resources::readFile(paths.content / "catalogue.json")) {
        CollectLog(faults,
                   [&] { pack.catalogue = AppData::Parse(*text, paths.content.string(), catalogue); });
    } else {
        faults.push_back(catalogue + ": cannot read the catalogue");
    }
    std::string table = pack.file("localization.csv");
    // tableLoaded stays false when the file cannot be read, so an empty table can be told from a
    // loaded one.
    if (auto text = platform::Resources::readFile(paths.content / "localization.csv")) {
        CollectLog(faults, [&] { pack.tableLoaded = pack.table.loadText(*text, table); });
    } else {
        faults.push_back(table + ": cannot read the localization table");
    }
    readStoryScreen(pack, faults);
    return pack;
}

}  // namespace Brightfield::Tools
