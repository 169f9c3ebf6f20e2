#pragma once
// GameObject: a named node of the scene tree with an active flag, a RectTransform,
// children and components. Objects are created through platform::createObject (scene.h),
// loaded from scene files or copied with platform::instantiate; they are destroyed with
// platform::destroy, which takes effect at the end of the frame.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/rect_transform.h"
#include "platform/core/ref.h"

namespace platform {

class Component;
struct ObjectDescription;

class GameObject final : public Object {
public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void setActive(bool active);
    bool isDestroying() const { return destroying_; }

    RectTransform& rect() { return rect_; }
    const RectTransform& rect() const { return rect_; }

    GameObject* parent() const { return parent_; }
    GameObject& root();
    size_t childCount() const { return children_.size(); }
    GameObject& child(size_t i) const { return *children_[i]; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    // "A/B/C" below this object (first child of each name); nullptr when missing.
    GameObject* find(std::string_view path) const;
    // Moves this object under `parent` (nullptr: a root of the scene it is in), last sibling.
    // The local rect values are kept (Unity's worldPositionStays = false).
    void setParent(GameObject* parent);
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsLastSibling();
    bool isChildOf(const GameObject& ancestor) const;  // true for itself too
    std::string path() const;                          // "Canvas/Menu/Quit"
    bool persistent() const;                           // under the persistent root

    // Adds a component; it wakes at once when the object is active.
    template <class T>
    T& addComponent() {
        auto c = std::make_unique<T>();
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    Component& attach(std::unique_ptr<Component> component);
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // Depth first from this object; inactive objects only with includeInactive.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (auto& ch : children_)
            if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        collect<T>(out, includeInactive);
        return out;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // The file description this object was built from (for instantiate); may be null.
    const std::shared_ptr<const ObjectDescription>& description() const { return description_; }
    void setDescription(std::shared_ptr<const ObjectDescription> description) {
        description_ = std::move(description);
    }

private:
    friend class World;
    template <class T>
    void collect(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (auto& ch : children_) ch->template collect<T>(out, includeInactive);
    }

    std::string name_;
    bool active_ = true;
    bool destroying_ = false;
    RectTransform rect_;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::shared_ptr<const ObjectDescription> description_;
};

}  // namespace platform
