// Scene files: building object trees from JSON, filling fields, loading and instantiating.
#include "platform/core/scene.h"

#include <functional>

#include "platform/io/json.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/io/resources.h"

namespace platform {
namespace {

using json = FieldValue;

// An object's "name" when it is a text, else the fallback (json::value would throw).
std::string nameOf(const json& node, const char* fallback) {
    auto it = node.is_object() ? node.find("name") : node.end();
    return it != node.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

// Tells where a path written in a file starts. In a template the first part must be the root's
// name as written; in a scene it is looked up in fileRoots while the scene is being built, and
// among the live world's roots once that is null. It is shared because queued components refer to
// it until bindAll() runs.
struct Scope {
    std::string file;
    bool isTemplate = false;
    std::string rootName;                 // the template root's name as written
    Ref<GameObject> templateRoot;         // set once built (instantiated copies: the copy)
    std::vector<GameObject*>* fileRoots = nullptr;   // scene files: the built roots
};

// A component that is built but whose fields are not filled yet. node points into the JSON
// document, which the object's description keeps alive.
struct PendingComponent {
    Component* component;
    const json* node;
    std::shared_ptr<Scope> scope;
};

// Copy support: a path resolved in the original's scope that lands inside `original`
// is mapped to the same place inside `copy`.
struct CloneMap {
    const GameObject* original = nullptr;
    GameObject* copy = nullptr;
    std::shared_ptr<Scope> originalScope;
};

// An empty rest means the path had a single part, so start itself is the target.
GameObject* followPath(GameObject* start, std::string_view rest) {
    return rest.empty() ? start : start->find(rest);
}

// Splits the path at its first slash: "Menu/Panel/Title" finds the root "Menu" and follows
// "Panel/Title" below it. The first root with that name decides the result; later roots of the
// same name are not tried, even if the rest of the path is missing under the first.
GameObject* resolveInScope(const Scope& scope, std::string_view path) {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (scope.isTemplate) {
        GameObject* root = scope.templateRoot.get();
        // Compares with the name in the template file, not the object's current one, because a
        // copy may have been renamed before its paths are resolved.
        if (!root || first != scope.rootName) return nullptr;
        return followPath(root, rest);
    }
    if (scope.fileRoots) {
        for (GameObject* r : *scope.fileRoots)
            if (r->name() == first) return followPath(r, rest);
        return nullptr;
    }
    // The loaded scene's roots.
    for (auto& r : World::get().sceneRoots())
        if (r->name() == first) return followPath(r.get(), rest);
    for (auto& r : World::get().persistentRoots())
        if (r->name() == first) return followPath(r.get(), rest);
    return nullptr;
}

// Finds the child indices that lead from `from` down to `to` by climbing from `to` and reversing
// the result. For child 0 of child 2, rev holds {0, 2} and out becomes {2, 0}. If both are the
// same object, out is empty; if the climb reaches a root without meeting `from`, the result is
// false and out is left as it was.
bool indexPath(const GameObject* from, const GameObject* to, std::vector<size_t>& out) {
    std::vector<size_t> rev;
    for (const GameObject* o = to; o != from; o = o->parent()) {
        if (!o || !o->parent()) return false;
        const GameObject* p = o->parent();
        size_t i = 0;
        while (i < p->childCount() && &p->child(i) != o) ++i;
        rev.push_back(i);
    }
    out.assign(rev.rbegin(), rev.rend());
    return true;
}

// Works in two passes. build() creates the tree and queues its components in pending; bindAll()
// fills their fields afterwards, when objects that come later in the file exist and can be found
// by path. Problems are added to errors and the work goes on where it can, so one run can report
// several. Callers keep waking suspended across both passes.
class Builder {
public:
    std::vector<std::string> errors;
    std::vector<PendingComponent> pending;
    // Not owned. Set around bindAll() while an existing object is being copied, so that resolve()
    // can redirect paths.
    const CloneMap* clone = nullptr;
    std::string kind = "Scene";

    // With kind "Scene", file "Main.json" and where "Menu/Title", the message begins "Scene
    // Main.json: Menu/Title: ". An empty where drops its part and the colon after it.
    void error(const std::string& file, const std::string& where, const std::string& what) {
        errors.push_back(kind + " " + file + ": " + (where.empty() ? "" : where + ": ") + what);
    }

    // Builds under parent (owned by it), or a root whose ownership goes to *rootOut.
    GameObject* build(const std::shared_ptr<const json>& doc, const json& node,
                      const std::shared_ptr<Scope>& scope, GameObject* parent,
                      std::unique_ptr<GameObject>* rootOut, int depth = 0) {
        // Template uses add to the depth just as children do, so a template that contains itself
        // ends in this error instead of recursing without limit.
        if (depth > 64) {
            error(scope->file, parent ? parent->path() : "", "objects nested too deep");
            return nullptr;
        }
        if (!node.is_object()) {
            error(scope->file, parent ? parent->path() : "", "an object must be a JSON object");
            return nullptr;
        }
        if (node.contains("template")) return buildTemplateUse(doc, node, scope, parent, rootOut, depth);
        std::string name = nameOf(node, "");
        if (!node.contains("name") || !node["name"].is_string()) {
            error(scope->file, parent ? parent->path() : "", "an object without a \"name\"");
            name = "GameObject";
        }
        auto owned = std::make_unique<GameObject>(name);
        GameObject* obj = owned.get();
        // Ownership is settled before path() is called below, so that the path in error messages
        // includes the parents.
        if (parent)
            World::attachChild(*parent, std::move(owned));
        else
            *rootOut = std::move(owned);
        std::string where = obj->path();
        // Remembers which JSON node the object came from, so that instantiate() can build it
        // again. node is a plain pointer into the document; holding document beside it keeps it
        // valid after loading.
        auto description = std::make_shared<ObjectSpec>();
        description->document = doc;
        description->node = &node;
        description->file = scope->file;
        description->fromTemplate = scope->isTemplate;
        obj->setDescription(description);
        for (auto& [key, value] : node.items()) {
            if (key == "name" || key == "components" || key == "children") continue;
            if (key == "active") {
                if (value.is_boolean())
                    obj->setActive(value.get<bool>());
                else
                    error(scope->file, where, "\"active\" must be true or false");
            } else if (key == "rect") {
                readRect(value, obj->rect(), scope->file, where);
            } else {
                error(scope->file, where, "unknown object key \"" + key + "\"");
            }
        }
        if (node.contains("components")) {
            const json& comps = node["components"];
            if (!comps.is_array()) {
                error(scope->file, where, "\"components\" must be an array");
            } else {
                for (const json& c : comps) addComponent(*obj, c, scope, where);
            }
        }
        if (node.contains("children")) {
            const json& kids = node["children"];
            if (!kids.is_array()) {
                error(scope->file, where, "\"children\" must be an array");
            } else {
                for (const json& k : kids) build(doc, k, scope, obj, nullptr, depth + 1);
            }
        }
        return obj;
    }

    // Fills every pending component's fields.
    void bindAll(Component* screen) {
        for (auto& p : pending) {
            GameObject* self = &p.component->gameObject();
            BindContext cx;
            cx.file = p.scope->file;
            cx.self = self;
            cx.screen = screen;
            // The resolver gets the scope the component was written in, so components of a scene
            // and of the templates it uses can be bound in one pass and still look up paths by
            // their own file's rules.
            auto scope = p.scope;
            cx.resolve = [this, scope, self](std::string_view path) -> GameObject* {
                return resolve(*scope, self, path);
            };
            // "type" and "enabled" were dealt with in addComponent() and are not fields of the
            // component, so they are left out of what the field reader sees.
            json fieldsOnly = json::object();
            for (auto& [k, v] : p.node->items())
                if (k != "type" && k != "enabled") fieldsOnly[k] = v;
            std::vector<std::string> errs;
            p.component->fields().read(fieldsOnly, cx, errs);
            for (auto& e : errs) error(p.scope->file, self->path(), p.component->typeName() + "." + e);
        }
        pending.clear();
    }

    // "." is the component's own object and "./Icon" is looked up below it; other paths start at a
    // root of the scope. During a copy, a target inside the original is swapped for the object at
    // the same child indices in the copy, while a target outside it is kept, so original and copy
    // refer to the same object there.
    GameObject* resolve(const Scope& scope, GameObject* self, std::string_view path) {
        if (path == ".") return self;
        if (path.substr(0, 2) == "./") return self->find(path.substr(2));
        if (clone) {
            GameObject* target = resolveInScope(*clone->originalScope, path);
            if (target && target->isChildOf(*clone->original)) {
                std::vector<size_t> idx;
                if (!indexPath(clone->original, target, idx)) return nullptr;
                GameObject* o = clone->copy;
                for (size_t i : idx) {
                    // The copy is rebuilt from the file, so an original that has gained children
                    // since may give an index the copy does not have. The path then resolves to
                    // nothing.
                    if (i >= o->childCount()) return nullptr;
                    o = &o->child(i);
                }
                return o;
            }
            return target;
        }
        return resolveInScope(scope, path);
    }

private:
    // Builds the template's root in a scope of its own, so that paths written in the template
    // resolve inside this copy, then lays the name, active flag and rect from the using node over
    // it. Other keys are reported and have no effect.
    GameObject* buildTemplateUse(const std::shared_ptr<const json>&, const json& node,
                                 const std::shared_ptr<Scope>& scope, GameObject* parent,
                                 std::unique_ptr<GameObject>* rootOut, int depth) {
        std::string where = (parent ? parent->path() + "/" : "") + nameOf(node, "?");
        if (!node["template"].is_string()) {
            error(scope->file, where, "\"template\" must be a template name");
            return nullptr;
        }
        std::string tname = node["template"].get<std::string>();
        auto tdoc = loadTemplateDocument(tname, scope->file, where);
        if (!tdoc) return nullptr;
        // loadTemplateDocument() has checked that there is exactly one root, so index 0 exists.
        const json& root = (*tdoc)["objects"][0];
        auto tscope = std::make_shared<Scope>();
        tscope->file = tname + ".json";
        tscope->isTemplate = true;
        tscope->rootName = nameOf(root, "");
        GameObject* obj = build(tdoc, root, tscope, parent, rootOut, depth + 1);
        if (!obj) return nullptr;
        // The root is known only once build() returns. Components queued during the build share
        // tscope, so they see the root when bindAll() runs.
        tscope->templateRoot = Ref<GameObject>(obj);
        for (auto& [key, value] : node.items()) {
            if (key == "template") continue;
            if (key == "name" && value.is_string()) {
                obj->setName(value.get<std::string>());
            } else if (key == "active" && value.is_boolean()) {
                obj->setActive(value.get<bool>());
            } else if (key == "rect") {
                // A rect given here replaces the template's rect as a whole. With just "pos"
                // given, the size goes back to the default 100 x 100 rather than keeping the
                // template's.
                obj->rect() = RectTransform{};
                readRect(value, obj->rect(), scope->file, where);
            } else {
                error(scope->file, where, "a template copy takes only name, active and rect, not \"" + key + "\"");
            }
        }
        return obj;
    }

public:
    // Gives null after recording an error. Otherwise the document is an object whose "objects"
    // array has one entry, which the callers index without checking again.
    std::shared_ptr<const json> loadTemplateDocument(const std::string& name, const std::string& file,
                                                     const std::string& where) {
        auto path = Resources::find("templates/" + name + ".json");
        if (!path) {
            error(file, where, "no template \"" + name + "\"");
            return nullptr;
        }
        auto text = Resources::readFile(*path);
        auto doc = std::make_shared<json>(parseJsonBounded<json>(text ? *text : "", true));
        if (doc->is_discarded()) {
            error(name + ".json", "", "not valid JSON (or nested deeper than " + std::to_string(kMaxJsonDepth) + " levels)");
            return nullptr;
        }
        if (!doc->is_object() || !(*doc)["objects"].is_array() || (*doc)["objects"].size() != 1) {
            error(name + ".json", "", "a template needs \"objects\" with exactly one root object");
            return nullptr;
        }
        return doc;
    }

private:
    // Creates and attaches the component but leaves its fields for bindAll(), since they may name
    // objects that are not built yet. An unknown type is reported and skipped; the object and its
    // other components stay.
    void addComponent(GameObject& obj, const json& c, const std::shared_ptr<Scope>& scope,
                      const std::string& where) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
            error(scope->file, where, "a component needs a \"type\"");
            return;
        }
        std::string type = c["type"].get<std::string>();
        auto comp = ComponentRegistry::create(type);
        if (!comp) {
            error(scope->file, where, "unknown component type \"" + type + "\"");
            return;
        }
        if (c.contains("enabled")) {
            if (c["enabled"].is_boolean())
                comp->setEnabled(c["enabled"].get<bool>());
            else
                error(scope->file, where, type + ".enabled must be true or false");
        }
        // attach() takes ownership, so the queue holds a plain pointer and the component must stay
        // alive until bindAll() has run.
        Component& ref = obj.attach(std::move(comp));
        pending.push_back({&ref, &c, scope});
    }

    // Changes the values whose keys are present and leaves the others as they were, except that
    // anchorMax follows anchorMin. "fill" stretches the rect over its parent and leaves pivot,
    // position, rotation and scale alone.
    void readRect(const json& v, RectTransform& r, const std::string& file, const std::string& where) {
        if (v.is_string() && v.get<std::string>() == "fill") {
            r.anchorMin = {0, 0};
            r.anchorMax = {1, 1};
            r.sizeDelta = {0, 0};
            return;
        }
        if (!v.is_object()) {
            error(file, where, "\"rect\" must be an object or \"fill\"");
            return;
        }
        BindContext cx;
        auto vec2 = [&](const char* key, Vec2& out) {
            std::string err;
            if (v.contains(key) && !FieldCodec<Vec2>::read(v[key], out, cx, err))
                error(file, where, std::string("rect.") + key + ": " + err);
        };
        bool anchorMaxGiven = v.contains("anchorMax");
        vec2("anchorMin", r.anchorMin);
        // With anchorMin alone both anchors meet in one point, so "size" is the real size. For
        // example, anchorMin [0, 1] pins the rect to the parent's top left corner. This has to
        // come after anchorMin is read.
        if (!anchorMaxGiven) r.anchorMax = r.anchorMin;
        vec2("anchorMax", r.anchorMax);
        vec2("pivot", r.pivot);
        vec2("pos", r.anchoredPosition);
        vec2("size", r.sizeDelta);
        std::string err;
        if (v.contains("rotation")) {
            // A plain number turns the rect about z, in degrees; other forms are read as a vector
            // of angles.
            if (v["rotation"].is_number())
                r.localEulerAngles = {0, 0, v["rotation"].get<float>()};
            else if (!FieldCodec<Vec3>::read(v["rotation"], r.localEulerAngles, cx, err))
                error(file, where, "rect.rotation: " + err);
        }
        if (v.contains("scale") && !FieldCodec<Vec3>::read(v["scale"], r.localScale, cx, err)) {
            error(file, where, "rect.scale: " + err);
        } else if (v.contains("scale") && v["scale"].is_array() && v["scale"].size() == 2) {
            // Two numbers scale x and y, so z is set to 1 whatever the reader left in it.
            r.localScale.z = 1;
        }
        for (auto& [k, val] : v.items())
            if (k != "anchorMin" && k != "anchorMax" && k != "pivot" && k != "pos" && k != "size" &&
                k != "rotation" && k != "scale")
                error(file, where, "unknown rect key \"" + k + "\"");
    }
};

}  // namespace

namespace {

// What SceneManager keeps between calls: the requested scene, the active one and the errors of the
// last load. screen is a weak handle, so it reads as null after the screen component is destroyed.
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

// Takes the roots in file order and returns the first component whose type was registered as a
// screen, or null if there is none.
Component* findScreen(const std::vector<GameObject*>& roots) {
    for (GameObject* r : roots)
        for (Component* c : r->getComponentsInChildren<Component>(true))
            if (ComponentRegistry::isScreen(*c)) return c;
    return nullptr;
}

// The document is shared because the descriptions of the built objects go on using it after
// loading.
struct Parsed {
    std::shared_ptr<const json> doc;
    std::string file;
};

// Gives nothing when the text is not valid JSON or has no "objects" array. An unknown top-level
// key is reported too, but does not stop the load.
std::optional<Parsed> parseScene(std::string_view text, const std::string& file,
                                 std::vector<std::string>& errors) {
    auto doc = std::make_shared<json>(parseJsonBounded<json>(text, true));
    if (doc->is_discarded()) {
        errors.push_back("Scene " + file + ": not valid JSON (or nested deeper than " + std::to_string(kMaxJsonDepth) +
                         " levels)");
        return std::nullopt;
    }
    if (!doc->is_object() || !doc->contains("objects") || !(*doc)["objects"].is_array()) {
        errors.push_back("Scene " + file + ": needs an \"objects\" array");
        return std::nullopt;
    }
    for (auto& [k, v] : doc->items())
        if (k != "objects") errors.push_back("Scene " + file + ": unknown key \"" + k + "\"");
    return Parsed{doc, file};
}

// Builds and binds the roots of a scene document (detached).
std::vector<std::unique_ptr<GameObject>> buildScene(const Parsed& p, std::vector<std::string>& errors,
                                                    Component** screenOut) {
    Builder b;
    auto scope = std::make_shared<Scope>();
    scope->file = p.file;
    std::vector<GameObject*> rootPtrs;
    // The new roots are not in the world yet, so paths must be looked up in this list. rootPtrs is
    // a local variable, so the pointer has to be cleared before the function returns.
    scope->fileRoots = &rootPtrs;
    std::vector<std::unique_ptr<GameObject>> roots;
    World::get().suspendWake(true);
    for (const json& node : (*p.doc)["objects"]) {
        std::unique_ptr<GameObject> r;
        b.build(p.doc, node, scope, nullptr, &r);
        if (r) {
            rootPtrs.push_back(r.get());
            roots.push_back(std::move(r));
        }
    }
    // The screen is looked up between the two passes: it needs the finished tree, and bindAll()
    // hands it to the components being bound.
    Component* screen = findScreen(rootPtrs);
    b.bindAll(screen);
    World::get().suspendWake(false);
    scope->fileRoots = nullptr;   // later copies resolve against the live scene
    errors.insert(errors.end(), b.errors.begin(), b.errors.end());
    if (screenOut) *screenOut = screen;
    return roots;
}

// Replaces the current scene, and is reached only after parsing has succeeded, so a file that does
// not parse leaves the old scene in place. Objects are woken last, when the roots are in the world
// and the active name and screen are set, so code that runs on waking can look them up. Errors in
// single objects or fields are logged and do not make the load fail.
bool loadParsed(const Parsed& p, std::string_view name) {
    auto& s = state();
    World::get().destroySceneObjects();
    Component* screen = nullptr;
    auto roots = buildScene(p, s.errors, &screen);
    for (auto& e : s.errors) log(e);
    World::get().suspendWake(true);
    std::vector<GameObject*> adopted;
    for (auto& r : roots) adopted.push_back(&World::get().adopt(std::move(r)));
    World::get().suspendWake(false);
    s.active = std::string(name);
    s.screen = Ref<Component>(screen);
    ++s.loads;
    for (GameObject* r : adopted) World::get().wake(*r);
    Resources::releaseUnused();   // what only the old scene used
    return true;
}

}  // namespace

// Only notes the request, so the caller's own scene is not destroyed while its code is running. A
// second call before applyPendingLoad() replaces the first name.
void SceneManager::loadScene(std::string_view name) {
    auto& s = state();
    s.pending = std::string(name);
    s.hasPending = true;
}

// Switches before it returns. If the file is missing or does not parse, the current scene stays,
// the result is false and lastErrors() tells why.
bool SceneManager::loadSceneNow(std::string_view name) {
    auto& s = state();
    s.errors.clear();
    std::string file = std::string(name) + ".json";
    auto path = Resources::find("scenes/" + file);
    if (!path) {
        s.errors.push_back("Scene " + file + ": no such scene");
        log(s.errors.back());
        return false;
    }
    auto text = Resources::readFile(*path);
    auto parsed = parseScene(text ? *text : "", file, s.errors);
    if (!parsed) {
        for (auto& e : s.errors) log(e);
        return false;
    }
    return loadParsed(*parsed, name);
}

bool SceneManager::loadSceneFromText(std::string_view text, std::string_view name) {
    auto& s = state();
    s.errors.clear();
    auto parsed = parseScene(text, std::string(name) + ".json", s.errors);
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
    // The flag is cleared and the name moved to a local before loading, because code woken by the
    // load may call loadScene() again. That new request then stays pending for the next call.
    s.hasPending = false;
    std::string name = std::move(s.pending);
    loadSceneNow(name);
}

// Builds and binds the scene as a real load would, but the roots are never adopted and are
// destroyed at once. Errors go to the caller and leave lastErrors() untouched.
std::vector<std::string> checkScene(std::string_view name) {
    std::vector<std::string> errors;
    std::string file = std::string(name) + ".json";
    auto path = Resources::find("scenes/" + file);
    if (!path) return {"Scene " + file + ": no such scene"};
    auto text = Resources::readFile(*path);
    auto parsed = parseScene(text ? *text : "", file, errors);
    if (parsed) buildScene(*parsed, errors, nullptr);   // discarded: never woken
    return errors;
}

// A trial run of instantiate(): the same scope, build and binding against the current screen, but
// the object stays in owned and is destroyed on return.
std::vector<std::string> checkTemplate(std::string_view name) {
    Builder b;
    b.kind = "Template";
    auto doc = b.loadTemplateDocument(std::string(name), std::string(name) + ".json", "");
    if (!doc) return b.errors;
    auto scope = std::make_shared<Scope>();
    scope->file = std::string(name) + ".json";
    scope->isTemplate = true;
    const json& root = (*doc)["objects"][0];
    scope->rootName = nameOf(root, "");
    World::get().suspendWake(true);
    std::unique_ptr<GameObject> owned;
    if (GameObject* obj = b.build(doc, root, scope, nullptr, &owned)) {
        // Must be set before bindAll(), or paths that start at the template's root name would find
        // nothing.
        scope->templateRoot = Ref<GameObject>(obj);
        b.bindAll(SceneManager::screen());
    }
    World::get().suspendWake(false);
    return b.errors;
}

// ---- objects ----

GameObject& createObject(std::string name, GameObject* parent) {
    return World::get().create(std::move(name), parent);
}
void destroy(GameObject& object) { World::get().destroy(object); }
void destroy(Component& component) { World::get().destroy(component); }
void dontDestroyOnLoad(GameObject& object) { World::get().makePersistent(object); }

// The copy goes under parent or, without one, becomes a root adopted by the world. Errors in
// single objects or fields are logged and the copy is still returned; null means that the template
// could not be loaded or its root not built.
GameObject* instantiate(std::string_view templateName, GameObject* parent) {
    Builder b;
    b.kind = "Template";
    std::string name(templateName);
    auto doc = b.loadTemplateDocument(name, name + ".json", "");
    if (!doc) {
        for (auto& e : b.errors) log(e);
        return nullptr;
    }
    auto scope = std::make_shared<Scope>();
    scope->file = name + ".json";
    scope->isTemplate = true;
    const json& root = (*doc)["objects"][0];
    scope->rootName = nameOf(root, "");
    World::get().suspendWake(true);
    std::unique_ptr<GameObject> owned;
    GameObject* result = b.build(doc, root, scope, parent, &owned);
    if (result) {
        scope->templateRoot = Ref<GameObject>(result);
        b.bindAll(SceneManager::screen());
        // build() fills owned only when there is no parent; with one, the parent already owns the
        // object.
        if (owned) World::get().adopt(std::move(owned));
    }
    World::get().suspendWake(false);
    for (auto& e : b.errors) log(e);
    // Waking waits until the fields are bound and the object has its place in the tree, and is
    // left out for a copy that is inactive there.
    if (result && result->activeInHierarchy()) World::get().wake(*result);
    return result;
}

// Builds the copy again from the JSON node the original came from, then takes over the original's
// present name, rect and active flag. Other changes made since, such as new children or altered
// component fields, are not carried over. The rect is copied as anchors and offsets, so a parent
// of another size can give the copy another size.
GameObject* instantiate(const GameObject& original, GameObject* parent) {
    const auto& description = original.description();
    if (!description || !description->node) {
        log("instantiate: " + original.path() + " was not built from a file; copying its name and rect only");
        GameObject& o = createObject(original.name(), parent);
        o.rect() = original.rect();
        return &o;
    }
    Builder b;
    auto scope = std::make_shared<Scope>();
    scope->file = description->file;
    // The original's own scope: a template root above it, else the loaded scene.
    if (description->fromTemplate) {
        // Climbs while the parent comes from the same document, which ends at the root of this
        // template copy. A template used inside another has a document of its own, so the climb
        // does not run on into the outer one.
        const GameObject* top = &original;
        while (top->parent() && top->parent()->description() && top->parent()->description()->fromTemplate &&
               top->parent()->description()->document == description->document)
            top = top->parent();
        scope->isTemplate = true;
        scope->rootName = nameOf((*description->document)["objects"][0], "");
        scope->templateRoot = Ref<GameObject>(const_cast<GameObject*>(top));
    }
    World::get().suspendWake(true);
    std::unique_ptr<GameObject> owned;
    GameObject* obj = b.build(description->document, *description->node, scope, parent, &owned);
    GameObject* result = nullptr;
    if (obj) {
        obj->setName(original.name());
        obj->rect() = original.rect();   // the original's current placement
        obj->setActive(original.activeSelf());
        // Paths are first resolved as the original would resolve them, then moved into the copy
        // where they land inside the original. map lives only in this block, so the pointer to it
        // is cleared after binding.
        CloneMap map{&original, obj, scope};
        b.clone = &map;
        b.bindAll(SceneManager::screen());
        b.clone = nullptr;
        result = obj;
        if (owned) World::get().adopt(std::move(owned));
    }
    World::get().suspendWake(false);
    for (auto& e : b.errors) log(e);
    if (result && result->activeInHierarchy()) World::get().wake(*result);
    return result;
}

// Searches depth first, an object before its children and scene roots before persistent ones, and
// returns the first match. Unless includeInactive is set, an inactive object is skipped together
// with everything below it.
GameObject* findObject(std::string_view nameOrPath, bool includeInactive) {
    GameObject* found = nullptr;
    bool isPath = nameOrPath.find('/') != std::string_view::npos;
    std::function<bool(GameObject&)> walk = [&](GameObject& o) -> bool {
        if (!includeInactive && !o.activeInHierarchy()) return false;
        bool match = false;
        if (isPath) {
            // A path matches in full or as a tail that starts right after a slash: "Panel/Title"
            // matches "Menu/Panel/Title" but not "Menu/SidePanel/Title", where the character
            // before the tail is "e".
            std::string p = o.path();
            match = p == nameOrPath ||
                    (p.size() > nameOrPath.size() &&
                     p.compare(p.size() - nameOrPath.size(), nameOrPath.size(), nameOrPath) == 0 &&
                     p[p.size() - nameOrPath.size() - 1] == '/');
        } else {
            match = o.name() == nameOrPath;
        }
        if (match) {
            found = &o;
            return true;
        }
        for (size_t i = 0; i < o.childCount(); ++i)
            if (walk(o.child(i))) return true;
        return false;
    };
    for (auto& r : World::get().sceneRoots())
        if (walk(*r)) return found;
    for (auto& r : World::get().persistentRoots())
        if (walk(*r)) return found;
    return nullptr;
}

}  // namespace platform
