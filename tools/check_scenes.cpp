/*
 * Checks the scene and template files of the pack. For each Scenes value CheckScenes confirms that
 * the file exists, passes on what the platform's loader reports, and then has checkScreen look for
 * the right screen component. Templates go through the loader's check in the same way, without the
 * screen test. All faults are put under the pack's path for the file, so that they read like those
 * of the other checks.
 */
#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "model/scenes.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "platform/io/resources.h"
#include "platform/sdl/engine_components.h"
#include "tools/validate.h"

namespace Brightfield::Tools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The loader's line without its own "Scene NAME.json: " lead, under the file's path.
std::string underFile(const std::string& file, const std::string& lead, const std::string& line) {
    // With the lead "Scene Splash.json: ", the line "Scene Splash.json: Canvas/Play: ..." keeps
    // only the part from "Canvas/Play" on, after the file's path. A line without the lead is kept
    // whole.
    if (line.rfind(lead, 0) == 0) return file + ": " + line.substr(lead.size());
    return file + ": " + line;
}

// Collects the screen components of an object and of everything below it, parents before children.
// A type found twice is listed twice, which lets checkScreen count components and not just kinds.
void screenTypes(const json& object, std::vector<std::string>& out) {
    if (!object.is_object()) return;
    if (auto it = object.find("components"); it != object.end() && it->is_array())
        for (const auto& c : *it) {
            std::string type = c.is_object() ? c.value("type", std::string()) : std::string();
            // Unregistered types are dropped first, so isScreen is asked only about types the
            // registry knows.
            if (platform::ComponentRegistry::has(type) && platform::ComponentRegistry::isScreen(type))
                out.push_back(type);
        }
    if (auto it = object.find("children"); it != object.end() && it->is_array())
        for (const auto& child : *it) screenTypes(child, out);
}

// Every scene holds exactly one screen controller, the one of its Scenes value.
void checkScreen(const std::string& file, const fs::path& path, const std::string& scene, Faults& faults) {
    auto text = platform::Resources::readFile(path);
    // An unreadable file is parsed as empty text, which gives a discarded value, and the check
    // ends on the next line without a report of its own.
    json doc = json::parse(text ? *text : std::string(), nullptr, false, true);
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) return;
    std::vector<std::string> screens;
    for (const auto& root : doc["objects"]) screenTypes(root, screens);
    std::string wanted = scene + "Screen";
    if (screens.empty()) {
        // Only when the type exists: an unknown type is already reported by the loader.
        if (platform::ComponentRegistry::has(wanted))
            faults.push_back(file + ": no " + wanted + " component; the scene has no screen");
        // The tests below need at least one entry, since front() is not allowed on an empty list.
        return;
    }
    if (screens.size() > 1)
        faults.push_back(file + ": " + std::to_string(screens.size()) +
                         " screen components; a scene has exactly one");
    // This is separate from the count: two screens that are both wrong give two lines, and the
    // second names the first one found.
    if (std::find(screens.begin(), screens.end(), wanted) == screens.end() &&
        platform::ComponentRegistry::has(wanted))
        faults.push_back(file + ": the screen is " + screens.front() + ", not " + wanted);
}

}  // namespace

void CheckScenes(const Pack& pack, Faults& faults) {
    // Registration has to come before the loop, because checkScreen looks component types up in
    // the registry.
    platform::registerEngineComponents();  // the widgets scene files name
    for (int32_t i = 0; i < SceneCount; ++i) {
        std::string scene(SceneName(static_cast<Scenes>(i)));
        std::string json = scene + ".json";
        std::string file = pack.file("scenes/" + json);
        fs::path path = pack.paths.content / "scenes" / json;
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) {
            faults.push_back(file + ": no scene for Scenes::" + scene);
            // Without a file there is nothing to load, so one line is enough for this scene.
            continue;
        }
        for (const auto& line : platform::checkScene(scene))
            faults.push_back(underFile(file, "Scene " + json + ": ", line));
        checkScreen(file, path, scene, faults);
    }
    // The game makes its single-instance services from these when no scene holds one.
    std::vector<std::string> templates = {"AudioController", "MenuPopUp"};
    // If the templates folder cannot be read, the loop adds nothing and only the two required
    // names are checked, each then reported as absent.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pack.paths.content / "templates", ec)) {
        std::string name = e.path().stem().string();
        if (e.path().extension() == ".json" &&
            std::find(templates.begin(), templates.end(), name) == templates.end())
            templates.push_back(name);
    }
    // The two required templates stay in front; the names found in the folder are sorted after
    // them, because directory order is not fixed.
    std::sort(templates.begin() + 2, templates.end());
    for (const auto& name : templates) {
        std::string json = name + ".json";
        std::string file = pack.file("templates/" + json);
        if (!fs::is_regular_file(pack.paths.content / "templates" / json, ec)) {
            faults.push_back(file + ": no template \"" + name + "\"");
            continue;
        }
        for (const auto& line : platform::checkTemplate(name))
            faults.push_back(underFile(file, "Template " + json + ": ", line));
    }
}

}  // namespace Brightfield::Tools
