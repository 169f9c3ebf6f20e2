// Building objects from scene and template documents and filling their fields; the object
// functions of scene.h (create, destroy, instantiate) on top.
#include "platform/core/scene_instantiation.h"

#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"

namespace platform {

namespace scene_internal {

using json = FieldValue;

namespace {

// An empty rest means the path named only the root, so the root itself is the answer.
GameObject* followPath(GameObject* start, std::string_view rest) {
    return rest.empty() ? start : start->find(rest);
}

// Cuts the path at its first slash and matches that first part against a root, then lets find()
// walk the rest from there: "Menu/Quit" looks for a root "Menu" and then "Quit" below it. The
// scope decides which roots count: one template's root, the roots of a scene still being built, or
// the live world. Gives nullptr when nothing matches.
GameObject* resolveInScope(const Scope& scope, std::string_view path) {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (scope.isTemplate) {
        GameObject* root = scope.templateRoot.get();
        // Compared with the root's name as written in the template file, not the object's current
        // name, so paths inside a template still resolve after a copy has been renamed.
        if (!root || first != scope.rootName) return nullptr;
        return followPath(root, rest);
    }
    // While a scene is being built its roots belong to buildScene and are not yet in the World, so
    // this list is the only place to find them. The search ends here and does not fall back to
    // persistent objects.
    if (scope.fileRoots) {
        for (GameObject* r : *scope.fileRoots)
            if (r->name() == first) return followPath(r, rest);
        return nullptr;
    }
    // The loaded scene's roots.
    for (auto& r : World::get().sceneRoots())
        if (r->name() == first) return followPath(r.get(), rest);
    // Persistent roots come second, so a scene root with the same name hides them, even when the
    // rest of the path leads nowhere under that scene root.
    for (auto& r : World::get().persistentRoots())
        if (r->name() == first) return followPath(r.get(), rest);
    return nullptr;
}

// Writes the child indices that lead from `from` down to `to`; {1, 0} means the second child, then
// its first child. Indices rather than names keep siblings with equal names apart. An empty list
// means both are the same object, and false means `to` does not lie under `from`.
bool indexPath(const GameObject* from, const GameObject* to, std::vector<size_t>& out) {
    std::vector<size_t> rev;
    for (const GameObject* o = to; o != from; o = o->parent()) {
        if (!o || !o->parent()) return false;
        const GameObject* p = o->parent();
        size_t i = 0;
        while (i < p->childCount() && &p->child(i) != o) ++i;
        rev.push_back(i);
    }
    // The walk went upwards, so the indices are turned round to read from the top down.
    out.assign(rev.rbegin(), rev.rend());
    return true;
}

// The scene's screen: the first component registered with PLATFORM_SCREEN under these roots.
Component* findScreen(const std::vector<GameObject*>& roots) {
    for (GameObject* r : roots)
        for (Component* c : r->getComponentsInChildren<Component>(true))
            if (ComponentRegistry::isScreen(*c)) return c;
    return nullptr;
}

}  // namespace

// Builds one object and, by recursion, its children. Components are attached here, but their
// fields wait in `pending` for bindAll(), because a field may name an object that is built later.
// With a parent the object goes straight under it; without one, rootOut must be set and receives
// ownership. Most problems are recorded and building goes on, so one pass can report many.
GameObject* Builder::build(const std::shared_ptr<const json>& doc, const json& node,
                           const std::shared_ptr<Scope>& scope, GameObject* parent,
                           std::unique_ptr<GameObject>* rootOut, int depth) {
    // Both child levels and template uses add to depth, so a template that contains itself ends
    // here instead of recursing forever.
    if (depth > 64) {
        error(scope->file, parent ? parent->path() : "", "objects nested too deep");
        return nullptr;
    }
    if (!node.is_object()) {
        error(scope->file, parent ? parent->path() : "", "an object must be a JSON object");
        return nullptr;
    }
    // Must come before the name check, since a template use may leave out its name and keep the
    // template's.
    if (node.contains("template")) return buildTemplateUse(node, scope, parent, rootOut, depth);
    std::string name = objectName(node, "");
    if (!node.contains("name") || !node["name"].is_string()) {
        error(scope->file, parent ? parent->path() : "", "an object without a \"name\"");
        name = "GameObject";
    }
    auto owned = std::make_unique<GameObject>(name);
    GameObject* obj = owned.get();
    // Attached before anything else is read, so that path() below already includes the parents and
    // error lines show the full place.
    if (parent) World::attachChild(*parent, std::move(owned));
    else *rootOut = std::move(owned);
    std::string where = obj->path();
    auto description = std::make_shared<ObjectDescription>();
    description->document = doc;
    // A raw pointer into doc, so node must be part of that document; the shared pointer beside it
    // keeps it valid for as long as the description lives.
    description->node = &node;
    description->file = scope->file;
    description->fromTemplate = scope->isTemplate;
    obj->setDescription(description);
    for (auto& [key, value] : node.items()) {
        if (key == "name" || key == "components" || key == "children") continue;
        if (key == "active") {
            if (value.is_boolean()) obj->setActive(value.get<bool>());
            else error(scope->file, where, "\"active\" must be true or false");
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
            // The result is ignored: a child that fails to build is left out and its siblings are
            // still built.
            for (const json& k : kids) build(doc, k, scope, obj, nullptr, depth + 1);
        }
    }
    return obj;
}

// Second pass, run once the whole tree exists: fills the fields of each component queued by
// addComponent(), turning paths into objects through resolve(). The queue is emptied at the end,
// so a later call does not bind the same components again.
void Builder::bindAll(Component* screen) {
    for (auto& p : pending) {
        GameObject* self = &p.component->gameObject();
        BindContext cx;
        cx.file = p.scope->file;
        cx.self = self;
        cx.screen = screen;
        auto scope = p.scope;
        // Holds its own share of the scope but only a raw pointer to this Builder, so the resolver
        // may be used only while the Builder lives.
        cx.resolve = [this, scope, self](std::string_view path) -> GameObject* {
            return resolve(*scope, self, path);
        };
        json fieldsOnly = json::object();
        // addComponent() has already dealt with these two keys; what remains is the component's
        // own fields.
        for (auto& [k, v] : p.node->items())
            if (k != "type" && k != "enabled") fieldsOnly[k] = v;
        std::vector<std::string> errs;
        p.component->fields().read(fieldsOnly, cx, errs);
        for (auto& e : errs) error(p.scope->file, self->path(), p.component->typeName() + "." + e);
    }
    pending.clear();
}

// Turns a path from a field into an object. "." is the component's own object and "./Label" is
// searched from it; other paths start at a root of the scope.
GameObject* Builder::resolve(const Scope& scope, GameObject* self, std::string_view path) {
    if (path == ".") return self;
    if (path.substr(0, 2) == "./") return self->find(path.substr(2));
    if (clone) {
        // For a copy, the path is first looked up around the original. A target inside the
        // original is swapped for the object at the same child indices in the copy; a target
        // outside it is returned as it is, so original and copy share it.
        GameObject* target = resolveInScope(*clone->originalScope, path);
        if (target && target->isChildOf(*clone->original)) {
            std::vector<size_t> idx;
            if (!indexPath(clone->original, target, idx)) return nullptr;
            GameObject* o = clone->copy;
            for (size_t i : idx) {
                // The copy is rebuilt from the file and can have fewer children than the original
                // has now, so an index may have no counterpart.
                if (i >= o->childCount()) return nullptr;
                o = &o->child(i);
            }
            return o;
        }
        return target;
    }
    return resolveInScope(scope, path);
}

// Builds the template's root object in a scope of its own, so that paths inside it start at the
// template's root, and then lays the name, active flag and rect of this use over the result.
GameObject* Builder::buildTemplateUse(const json& node, const std::shared_ptr<Scope>& scope,
                                      GameObject* parent, std::unique_ptr<GameObject>* rootOut, int depth) {
    std::string where = (parent ? parent->path() + "/" : "") + objectName(node, "?");
    if (!node["template"].is_string()) {
        error(scope->file, where, "\"template\" must be a template name");
        return nullptr;
    }
    std::string tname = node["template"].get<std::string>();
    auto tdoc = readTemplateDocument(tname, scope->file, where, errors);
    if (!tdoc) return nullptr;
    const json& root = (*tdoc)["objects"][0];
    auto tscope = std::make_shared<Scope>();
    tscope->file = tname + ".json";
    tscope->isTemplate = true;
    tscope->rootName = objectName(root, "");
    GameObject* obj = build(tdoc, root, tscope, parent, rootOut, depth + 1);
    if (!obj) return nullptr;
    // Can be set only now that the object exists. That is early enough, as paths are not resolved
    // until bindAll(), and the queued components share this same scope.
    tscope->templateRoot = Ref<GameObject>(obj);
    for (auto& [key, value] : node.items()) {
        if (key == "template") continue;
        if (key == "name" && value.is_string()) {
            obj->setName(value.get<std::string>());
        } else if (key == "active" && value.is_boolean()) {
            obj->setActive(value.get<bool>());
        } else if (key == "rect") {
            // The use's rect replaces the template's instead of merging with it: if it gives only
            // "pos", the size goes back to the RectTransform default, not to the template's size.
            obj->rect() = RectTransform{};
            readRect(value, obj->rect(), scope->file, where);
        } else {
            error(scope->file, where,
                  "a template copy takes only name, active and rect, not \"" + key + "\"");
        }
    }
    return obj;
}

void Builder::addComponent(GameObject& obj, const json& c, const std::shared_ptr<Scope>& scope,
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
        if (c["enabled"].is_boolean()) comp->setEnabled(c["enabled"].get<bool>());
        else error(scope->file, where, type + ".enabled must be true or false");
    }
    Component& ref = obj.attach(std::move(comp));
    // Keeps a pointer to the JSON node, not a copy. The node stays valid through the document held
    // in the object's description.
    pending.push_back({&ref, &c, scope});
}

// Changes only what the JSON gives, apart from anchorMax, which follows anchorMin when absent.
// "fill" sets the anchors and size and leaves pivot, position, rotation and scale as they were.
void Builder::readRect(const json& v, RectTransform& r, const std::string& file, const std::string& where) {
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
    // Has to follow the reading of anchorMin: "anchorMin": [0.5, 1] alone makes both anchors (0.5,
    // 1), a single point rather than a stretched area.
    if (!anchorMaxGiven) r.anchorMax = r.anchorMin;
    vec2("anchorMax", r.anchorMax);
    vec2("pivot", r.pivot);
    vec2("pos", r.anchoredPosition);
    vec2("size", r.sizeDelta);
    std::string err;
    if (v.contains("rotation")) {
        // A plain number turns the object about z: 90 becomes (0, 0, 90).
        if (v["rotation"].is_number()) r.localEulerAngles = {0, 0, v["rotation"].get<float>()};
        else if (!FieldCodec<Vec3>::read(v["rotation"], r.localEulerAngles, cx, err))
            error(file, where, "rect.rotation: " + err);
    }
    if (v.contains("scale") && !FieldCodec<Vec3>::read(v["scale"], r.localScale, cx, err)) {
        error(file, where, "rect.scale: " + err);
    } else if (v.contains("scale") && v["scale"].is_array() && v["scale"].size() == 2) {
        // A two-number scale says nothing about depth, so [2, 2] becomes (2, 2, 1).
        r.localScale.z = 1;
    }
    for (auto& [k, val] : v.items())
        if (k != "anchorMin" && k != "anchorMax" && k != "pivot" && k != "pos" && k != "size" &&
            k != "rotation" && k != "scale")
            error(file, where, "unknown rect key \"" + k + "\"");
}

// Builds all roots first and binds fields afterwards, so a field can name an object from any root
// in the file. The roots are returned to the caller, which owns them; they are not added to the
// World here. A root that fails is skipped and its error passed on.
std::vector<std::unique_ptr<GameObject>> buildScene(const SceneDocument& scene,
                                                    std::vector<std::string>& errors, Component** screenOut) {
    Builder b;
    auto scope = std::make_shared<Scope>();
    scope->file = scene.file;
    std::vector<GameObject*> rootPtrs;
    scope->fileRoots = &rootPtrs;
    std::vector<std::unique_ptr<GameObject>> roots;
    Component* screen = nullptr;
    {
        // Covers both building and binding, so that no component wakes while its fields are still
        // unset.
        WakeSuspension building;
        for (const json& node : (*scene.doc)["objects"]) {
            std::unique_ptr<GameObject> r;
            b.build(scene.doc, node, scope, nullptr, &r);
            if (r) {
                rootPtrs.push_back(r.get());
                roots.push_back(std::move(r));
            }
        }
        // Found before binding, because bindAll() hands the screen to every component's context.
        screen = findScreen(rootPtrs);
        b.bindAll(screen);
    }
    // The list is a local of this function, so the scope must not keep pointing at it.
    scope->fileRoots = nullptr;  // later copies resolve against the live scene
    errors.insert(errors.end(), b.errors.lines.begin(), b.errors.lines.end());
    if (screenOut) *screenOut = screen;
    return roots;
}

// Builds and binds one template copy. `owned` receives the object only when there is no parent,
// and the caller must then adopt it. The caller also has to hold a WakeSuspension around the call.
GameObject* buildTemplate(Builder& builder, const std::string& name, GameObject* parent,
                          std::unique_ptr<GameObject>* owned) {
    auto doc = readTemplateDocument(name, name + ".json", "", builder.errors);
    if (!doc) return nullptr;
    auto scope = std::make_shared<Scope>();
    scope->file = name + ".json";
    scope->isTemplate = true;
    const json& root = (*doc)["objects"][0];
    scope->rootName = objectName(root, "");
    GameObject* built = builder.build(doc, root, scope, parent, owned);
    if (built) {
        // Must be set before bindAll(): without a template root, resolveInScope() finds nothing.
        scope->templateRoot = Ref<GameObject>(built);
        builder.bindAll(SceneManager::screen());
    }
    return built;
}

}  // namespace scene_internal

using namespace scene_internal;

GameObject& createObject(std::string name, GameObject* parent) {
    return World::get().create(std::move(name), parent);
}
void destroy(GameObject& object) { World::get().destroy(object); }
void destroy(Component& component) { World::get().destroy(component); }
void dontDestroyOnLoad(GameObject& object) { World::get().makePersistent(object); }

// The copy is built, bound and adopted before anything in it wakes; then, when it is active,
// it wakes as one tree.
GameObject* instantiate(std::string_view templateName, GameObject* parent) {
    Builder b;
    b.errors.kind = "Template";
    GameObject* result = nullptr;
    {
        WakeSuspension building;
        std::unique_ptr<GameObject> owned;
        result = buildTemplate(b, std::string(templateName), parent, &owned);
        // Empty when a parent was given, since the parent already owns the copy.
        if (owned) World::get().adopt(std::move(owned));
    }
    for (auto& e : b.errors.lines) log(e);
    // Waking comes after the suspension has ended. A copy that is inactive, or sits under an
    // inactive parent, is not woken here.
    if (result && result->activeInHierarchy()) World::get().wake(*result);
    return result;
}

// Rebuilds the object from its JSON node instead of copying it from memory. Only the name, rect
// and active flag of the top object come from its current state; later changes to component fields
// or children are not carried over.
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
        const GameObject* top = &original;
        // Climbs while the parent comes from the same template document, which ends at the root of
        // this template copy. A parent from the scene file or from another template stops it.
        while (top->parent() && top->parent()->description() && top->parent()->description()->fromTemplate &&
               top->parent()->description()->document == description->document)
            top = top->parent();
        scope->isTemplate = true;
        scope->rootName = objectName((*description->document)["objects"][0], "");
        scope->templateRoot = Ref<GameObject>(const_cast<GameObject*>(top));
    }
    GameObject* result = nullptr;
    {
        WakeSuspension building;
        std::unique_ptr<GameObject> owned;
        GameObject* obj = b.build(description->document, *description->node, scope, parent, &owned);
        if (obj) {
            // Set after build(), which has applied the values from the file, so the current ones
            // win.
            obj->setName(original.name());
            obj->rect() = original.rect();  // the original's current placement
            obj->setActive(original.activeSelf());
            CloneMap map{&original, obj, scope};
            // The map lives on the stack and matters only while fields are bound, so the pointer
            // is cleared straight afterwards.
            b.clone = &map;
            b.bindAll(SceneManager::screen());
            b.clone = nullptr;
            result = obj;
            if (owned) World::get().adopt(std::move(owned));
        }
    }
    for (auto& e : b.errors.lines) log(e);
    if (result && result->activeInHierarchy()) World::get().wake(*result);
    return result;
}

}  // namespace platform
