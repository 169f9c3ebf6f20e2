// Scene and template files: reading and checking their JSON, the scene manager that loads one
// scene at a time, and the content checks that build a file without keeping it.
#include "platform/core/scene_loading.h"

#include "platform/base/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_instantiation.h"
#include "platform/io/json.h"
#include "platform/io/resources.h"

namespace platform {

namespace scene_internal {

using json = FieldValue;

void SceneErrors::add(const std::string& file, const std::string& where, const std::string& what) {
    lines.push_back(kind + " " + file + ": " + (where.empty() ? "" : where + ": ") + what);
}

// For a node that is not an object, the iterator is node.end() from the start, so it takes the
// same way to the fallback as a missing name.
std::string objectName(const json& node, const char* fallback) {
    auto it = node.is_object() ? node.find("name") : node.end();
    return it != node.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

std::optional<SceneDocument> readSceneDocument(std::string_view text, const std::string& file,
                                               std::vector<std::string>& errors) {
    auto doc = std::make_shared<json>(parseJsonBounded<json>(text, true));
    if (doc->is_discarded()) {
        errors.push_back("Scene " + file + ": not valid JSON (or nested deeper than " +
                         std::to_string(kMaxJsonDepth) + " levels)");
        return std::nullopt;
    }
    if (!doc->is_object() || !doc->contains("objects") || !(*doc)["objects"].is_array()) {
        errors.push_back("Scene " + file + ": needs an \"objects\" array");
        return std::nullopt;
    }
    for (auto& [k, v] : doc->items())
        if (k != "objects") errors.push_back("Scene " + file + ": unknown key \"" + k + "\"");
    return SceneDocument{doc, file};
}

std::shared_ptr<const json> readTemplateDocument(const std::string& name, const std::string& usedIn,
                                                 const std::string& where, SceneErrors& errors) {
    auto path = Resources::find("templates/" + name + ".json");
    if (!path) {
        errors.add(usedIn, where, "no template \"" + name + "\"");
        return nullptr;
    }
    auto text = Resources::readFile(*path);
    auto doc = std::make_shared<json>(parseJsonBounded<json>(text ? *text : "", true));
    if (doc->is_discarded()) {
        errors.add(name + ".json", "",
                   "not valid JSON (or nested deeper than " + std::to_string(kMaxJsonDepth) + " levels)");
        return nullptr;
    }
    // On a missing key, [] adds a null "objects"; null is no array, so that case is refused here
    // along with an empty list and a list of two or more roots.
    if (!doc->is_object() || !(*doc)["objects"].is_array() || (*doc)["objects"].size() != 1) {
        errors.add(name + ".json", "", "a template needs \"objects\" with exactly one root object");
        return nullptr;
    }
    return doc;
}

}  // namespace scene_internal

namespace {

using namespace scene_internal;

// The one record behind SceneManager's static methods. pending counts only while hasPending is
// set, and errors holds the lines of the latest load attempt, since both ways of loading clear it
// first.
struct SceneState {
    std::string active;
    std::string pending;
    bool hasPending = false;
    int loads = 0;
    Ref<Component> screen;
    std::vector<std::string> errors;
};
SceneState& state() {
    static SceneState s;
    return s;
}

// The old scene goes first (its screen's onDestroy runs), then the new one is built, bound
// and adopted whole before any of its components wakes.
bool loadParsed(const SceneDocument& scene, std::string_view name) {
    auto& s = state();
    World::get().destroySceneObjects();
    Component* screen = nullptr;
    // Build problems do not stop the load: whatever roots came out are adopted. Their lines join
    // those readSceneDocument() left in errors, so the loop below logs both.
    auto roots = buildScene(scene, s.errors, &screen);
    for (auto& e : s.errors) log(e);
    std::vector<GameObject*> adopted;
    {
        // adopt() would otherwise wake each tree as it goes in. With waking suspended all roots
        // are in the world first, so an awake() in the first root can already find objects of the
        // last.
        WakeSuspension adopting;
        for (auto& r : roots) adopted.push_back(&World::get().adopt(std::move(r)));
    }
    // The name, screen and count change before wake(), so an awake() that asks SceneManager sees
    // the new scene.
    s.active = std::string(name);
    s.screen = Ref<Component>(screen);
    ++s.loads;
    for (GameObject* r : adopted) World::get().wake(*r);
    Resources::releaseUnused();  // what only the old scene used
    return true;
}

// The text of content/scenes/FILE; nothing (and a line in errors) when there is no such file.
std::optional<std::string> readSceneFile(const std::string& file, std::vector<std::string>& errors) {
    auto path = Resources::find("scenes/" + file);
    if (!path) {
        errors.push_back("Scene " + file + ": no such scene");
        return std::nullopt;
    }
    auto text = Resources::readFile(*path);
    return text ? *text : std::string();
}

}  // namespace

// Only notes the request, so a component can call it while its own scene is running. A second call
// before applyPendingLoad() replaces the first: after "A" then "B", only "B" is loaded.
void SceneManager::loadScene(std::string_view name) {
    auto& s = state();
    s.pending = std::string(name);
    s.hasPending = true;
}

// Reading and parsing come before loadParsed(), which is what destroys the old scene. A missing
// file or malformed document therefore returns false with the current scene, its name and the load
// count as they were.
bool SceneManager::loadSceneNow(std::string_view name) {
    auto& s = state();
    s.errors.clear();
    std::string file = std::string(name) + ".json";
    auto text = readSceneFile(file, s.errors);
    if (!text) {
        log(s.errors.back());
        return false;
    }
    auto parsed = readSceneDocument(*text, file, s.errors);
    if (!parsed) {
        for (auto& e : s.errors) log(e);
        return false;
    }
    return loadParsed(*parsed, name);
}

// No file is read: name becomes the active scene name and, with .json added, the file named in
// error lines, so "Test" is reported as Test.json.
bool SceneManager::loadSceneFromText(std::string_view text, std::string_view name) {
    auto& s = state();
    s.errors.clear();
    auto parsed = readSceneDocument(text, std::string(name) + ".json", s.errors);
    if (!parsed) {
        for (auto& e : s.errors) log(e);
        return false;
    }
    return loadParsed(*parsed, name);
}

const std::string& SceneManager::activeSceneName() { return state().active; }
bool SceneManager::hasPendingLoad() { return state().hasPending; }
int SceneManager::loadCount() { return state().loads; }
Component* SceneManager::screen() { return state().screen.get(); }
const std::vector<std::string>& SceneManager::lastErrors() { return state().errors; }

void SceneManager::applyPendingLoad() {
    auto& s = state();
    if (!s.hasPending) return;
    // The flag is cleared and the name moved to a local before loading, because loadSceneNow()
    // holds only a view of it and an onDestroy() or awake() may call loadScene() again. That new
    // request then waits for the next call.
    s.hasPending = false;
    std::string name = std::move(s.pending);
    loadSceneNow(name);
}

std::vector<std::string> checkScene(std::string_view name) {
    // A list of its own, so a check leaves the lines that lastErrors() returns from the last load
    // untouched.
    std::vector<std::string> errors;
    std::string file = std::string(name) + ".json";
    auto text = readSceneFile(file, errors);
    if (!text) return errors;
    auto parsed = readSceneDocument(*text, file, errors);
    if (parsed) buildScene(*parsed, errors, nullptr);  // discarded: never woken
    return errors;
}

std::vector<std::string> checkTemplate(std::string_view name) {
    Builder b;
    b.errors.kind = "Template";
    std::unique_ptr<GameObject> owned;  // discarded after the check: never woken
    {
        WakeSuspension building;
        buildTemplate(b, std::string(name), nullptr, &owned);
    }
    return b.errors.lines;
}

}  // namespace platform
