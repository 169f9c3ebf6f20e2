#pragma once
// Scenes: one loaded scene at a time, built from content/scenes/NAME.json, plus the objects
// kept across loads (dontDestroyOnLoad). loadScene() takes effect at the end of the frame:
// every scene object is destroyed (the old screen's onDestroy runs), then the new scene is
// built, its fields filled and its components woken; their start() runs next frame.
//
// Loading and checking files is in scene_loading.cpp, building objects and copies in
// scene_instantiation.cpp, finding objects in scene_queries.cpp.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"

namespace platform {

// What a scene or template file says about one object: its JSON node, kept with the object
// it was built from so that instantiate can build the same object again.
struct ObjectDescription {
    std::shared_ptr<const FieldValue> document;  // keeps `node` alive
    const FieldValue* node = nullptr;
    std::string file;           // "Splash.json", "AnswerButton.json"
    bool fromTemplate = false;  // paths start at the template's root
};

class SceneManager {
public:
    // Asks for a scene change at the end of this frame (the last request wins).
    static void loadScene(std::string_view name);
    // Loads at once (start-up, tests). false when the file is missing or does not parse,
    // in which case the current scene stays.
    static bool loadSceneNow(std::string_view name);
    // Loads a scene from JSON text (tests); `file` names it in errors.
    static bool loadSceneFromText(std::string_view text, std::string_view name);

    static const std::string& activeSceneName();
    static bool hasPendingLoad();
    static void applyPendingLoad();  // engine: end of frame
    static int loadCount();          // scenes loaded so far

    // The scene's screen (the component registered with PLATFORM_SCREEN), or nullptr.
    static Component* screen();
    // Every problem found by the last load, one line each (also written to the log).
    static const std::vector<std::string>& lastErrors();
};

// The problems of a scene file without loading it (content validation).
std::vector<std::string> checkScene(std::string_view name);
std::vector<std::string> checkTemplate(std::string_view name);

// ---- objects ----
GameObject& createObject(std::string name, GameObject* parent = nullptr);
void destroy(GameObject& object);  // at the end of the frame
void destroy(Component& component);
void dontDestroyOnLoad(GameObject& object);  // keeps its root across scene loads

// A copy of a template asset (content/templates/NAME.json) under parent (nullptr: a scene
// root). nullptr (and a log line) when the template is missing.
GameObject* instantiate(std::string_view templateName, GameObject* parent);
// A copy of an object built from a file (an in-scene template object), with its current
// rect and active flag. Fields of the copy that named objects inside the original name the
// matching objects of the copy.
GameObject* instantiate(const GameObject& original, GameObject* parent);

// The first object with this name, or at the end of this path ("Menu/Quit"), in the loaded
// scene and the persistent roots; active objects only unless includeInactive.
GameObject* findObject(std::string_view nameOrPath, bool includeInactive = false);

template <class T>
std::vector<T*> findObjectsOfType(bool includeInactive = false) {
    std::vector<T*> out;
    for (auto* r : World::get().roots()) {
        auto found = r->getComponentsInChildren<T>(includeInactive);
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}
template <class T>
T* findObjectOfType(bool includeInactive = false) {
    auto all = findObjectsOfType<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
}

}  // namespace platform
