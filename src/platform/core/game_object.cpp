/*
 * Maintains the scene tree: a parent owns its children through unique_ptr, parent_ is a plain back
 * pointer, and root objects sit in lists kept by the World. Activating, reparenting and attaching
 * a component each call World::wake() if the object is then in the world and active all the way
 * up.
 */
#include "platform/core/game_object.h"

#include <algorithm>

#include "platform/core/component.h"
#include "platform/core/world.h"

namespace platform {

GameObject::GameObject(std::string name) : name_(std::move(name)) { rect_.owner_ = this; }

GameObject::~GameObject() {
    // Children go before this object's own components; the implicit member order would destroy the
    // components first.
    children_.clear();
    components_.clear();
}

bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void GameObject::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    if (active && activeInHierarchy() && World::get().inWorld(*this)) World::get().wake(*this);
}

GameObject& GameObject::root() {
    GameObject* o = this;
    while (o->parent_) o = o->parent_;
    return *o;
}

GameObject* GameObject::find(std::string_view path) const {
    const GameObject* o = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        // Empty parts and "." are skipped, so "Menu//Quit" equals "Menu/Quit" and an empty path
        // yields this object. There is no backtracking: if the first "Menu" lacks "Quit", a second
        // "Menu" is not tried.
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        const GameObject* next = nullptr;
        for (auto& c : o->children_)
            if (c->name_ == part) {
                next = c.get();
                break;
            }
        if (!next) return nullptr;
        o = next;
    }
    return const_cast<GameObject*>(o);
}

void GameObject::setParent(GameObject* parent) {
    if (parent == parent_) {
        setAsLastSibling();
        return;
    }
    // isChildOf() is true for the object itself, so this also stops it becoming its own parent.
    if (parent && parent->isChildOf(*this)) return;  // no cycles
    auto& world = World::get();
    bool wasInWorld = world.inWorld(*this);
    // The owning pointer is held here during the move, which keeps this object alive between the
    // two lists.
    auto self = world.detach(*this);
    if (!self) return;
    if (parent) {
        self->parent_ = parent;
        parent->children_.push_back(std::move(self));
    } else {
        world.adopt(std::move(self));
    }
    (void)wasInWorld;
    if (activeInHierarchy() && world.inWorld(*this)) world.wake(*this);
}

int GameObject::siblingIndex() const {
    auto& list = parent_ ? parent_->children_ : World::get().rootListOf(*this);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return -1;
}

void GameObject::setSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : World::get().rootListOf(*this);
    int from = siblingIndex();
    if (from < 0) return;
    // The index counts after removal: in [A, B, C, D], moving A to 2 gives [B, C, A, D]. Clamping
    // lets setAsLastSibling() pass a huge value.
    index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
    auto self = std::move(list[from]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + index, std::move(self));
}

void GameObject::setAsLastSibling() { setSiblingIndex(1 << 30); }

bool GameObject::isChildOf(const GameObject& ancestor) const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (o == &ancestor) return true;
    return false;
}

std::string GameObject::path() const {
    std::string p = name_;
    for (const GameObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
    return p;
}

bool GameObject::persistent() const {
    const GameObject* o = this;
    while (o->parent_) o = o->parent_;
    return World::get().isPersistentRoot(*o);
}

Component& GameObject::attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    // The owner must be set before wake(), because component code reaches its object through
    // owner_.
    c.owner_ = this;
    components_.push_back(std::move(component));
    if (activeInHierarchy() && World::get().inWorld(*this)) World::get().wake(*this);
    return c;
}

}  // namespace platform
