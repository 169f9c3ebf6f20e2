#pragma once
// Inside the engine core: building objects from the documents of scene and template files
// and filling their fields. A tree is built detached and whole, then every component's fields
// are read, so that an object path may name an object built after the component; waking is
// left to the caller (see WakeSuspension). Game code uses scene.h.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/core/scene_loading.h"

namespace platform::scene_internal {

// Where the object paths of one file resolve.
struct Scope {
    std::string file;
    bool isTemplate = false;
    std::string rootName;                           // the template root's name as written
    Ref<GameObject> templateRoot;                   // set once built (instantiated copies: the copy)
    std::vector<GameObject*>* fileRoots = nullptr;  // scene files: the built roots
};

// A component whose fields are read once its whole tree is built.
struct PendingComponent {
    Component* component;
    const FieldValue* node;
    std::shared_ptr<Scope> scope;
};

// Copying an object: a path resolved in the original's scope that lands inside `original`
// is mapped to the same place inside `copy`.
struct CloneMap {
    const GameObject* original = nullptr;
    GameObject* copy = nullptr;
    std::shared_ptr<Scope> originalScope;
};

class Builder {
public:
    SceneErrors errors;
    const CloneMap* clone = nullptr;  // set while the fields of a copy are read

    // Builds under parent (owned by it), or a root whose ownership goes to *rootOut; nullptr
    // (and an error) when the node cannot be an object.
    GameObject* build(const std::shared_ptr<const FieldValue>& doc, const FieldValue& node,
                      const std::shared_ptr<Scope>& scope, GameObject* parent,
                      std::unique_ptr<GameObject>* rootOut, int depth = 0);
    // Fills every pending component's fields; button handlers go to `screen`.
    void bindAll(Component* screen);

private:
    void error(const std::string& file, const std::string& where, const std::string& what) {
        errors.add(file, where, what);
    }
    GameObject* resolve(const Scope& scope, GameObject* self, std::string_view path);
    GameObject* buildTemplateUse(const FieldValue& node, const std::shared_ptr<Scope>& scope,
                                 GameObject* parent, std::unique_ptr<GameObject>* rootOut, int depth);
    void addComponent(GameObject& obj, const FieldValue& c, const std::shared_ptr<Scope>& scope,
                      const std::string& where);
    void readRect(const FieldValue& v, RectTransform& r, const std::string& file, const std::string& where);

    std::vector<PendingComponent> pending;
};

// Builds and binds the roots of a scene document, detached; nothing in them wakes while they
// are built. Problems go to errors; the scene's screen to *screenOut when given.
std::vector<std::unique_ptr<GameObject>> buildScene(const SceneDocument& scene,
                                                    std::vector<std::string>& errors, Component** screenOut);

// Builds template NAME under parent (or into *owned) and fills its fields, handlers going to
// the loaded scene's screen. nullptr when the template is missing or malformed. The caller
// holds a WakeSuspension.
GameObject* buildTemplate(Builder& builder, const std::string& name, GameObject* parent,
                          std::unique_ptr<GameObject>* owned);

}  // namespace platform::scene_internal
