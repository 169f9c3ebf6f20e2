/*
 * Owns the object trees through two root lists and takes their components through life. Waking a
 * component calls awake() and queues it for runStarts(); runUpdates() passes over components that
 * have not started. destroy() only marks and queues, and flushDestroyed() later runs onDestroy()
 * and frees. The queues hold ids, not pointers, and look each one up when its turn comes, so an
 * object freed in the meantime is skipped.
 */
#include "platform/core/world.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/core/component.h"

namespace platform {

World& World::get() {
    static World w;
    return w;
}

GameObject& World::create(std::string name, GameObject* parent) {
    return adopt(std::make_unique<GameObject>(std::move(name)), parent);
}

GameObject& World::adopt(std::unique_ptr<GameObject> tree, GameObject* parent) {
    GameObject& t = *tree;
    if (parent) {
        t.parent_ = parent;
        parent->children_.push_back(std::move(tree));
    } else {
        t.parent_ = nullptr;
        sceneRoots_.push_back(std::move(tree));
    }
    // The tree must be linked first, since inWorld() climbs the parent links to a root. Under a
    // parent that is itself detached nothing wakes here.
    if (t.activeInHierarchy() && inWorld(t)) wake(t);
    return t;
}

GameObject& World::attachChild(GameObject& parent, std::unique_ptr<GameObject> child) {
    GameObject& c = *child;
    c.parent_ = &parent;
    parent.children_.push_back(std::move(child));
    return c;
}

std::vector<std::unique_ptr<GameObject>>& World::rootListOf(const GameObject& root) {
    for (auto& r : persistentRoots_)
        if (r.get() == &root) return persistentRoots_;
    // Also the answer for a root in neither list; detach() then finds no match and returns
    // nullptr.
    return sceneRoots_;
}

std::unique_ptr<GameObject> World::detach(GameObject& object) {
    auto& list = object.parent_ ? object.parent_->children_ : rootListOf(object);
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == &object) {
            auto owned = std::move(*it);
            list.erase(it);
            owned->parent_ = nullptr;
            return owned;
        }
    return nullptr;
}

void World::makePersistent(GameObject& object) {
    GameObject& r = object.root();
    // An object whose root is already persistent, or not in the world, matches nothing here and
    // stays where it is.
    for (auto it = sceneRoots_.begin(); it != sceneRoots_.end(); ++it)
        if (it->get() == &r) {
            persistentRoots_.push_back(std::move(*it));
            sceneRoots_.erase(it);
            return;
        }
}

std::vector<GameObject*> World::roots() const {
    std::vector<GameObject*> out;
    for (auto& r : persistentRoots_) out.push_back(r.get());
    for (auto& r : sceneRoots_) out.push_back(r.get());
    return out;
}

bool World::isPersistentRoot(const GameObject& root) const {
    for (auto& r : persistentRoots_)
        if (r.get() == &root) return true;
    return false;
}

bool World::inWorld(const GameObject& object) const {
    const GameObject* r = &object;
    while (r->parent_) r = r->parent_;
    for (auto& x : sceneRoots_)
        if (x.get() == r) return true;
    for (auto& x : persistentRoots_)
        if (x.get() == r) return true;
    return false;
}

void World::destroy(GameObject& object) {
    // The mark keeps an id from being queued twice. The object itself stays alive and linked until
    // the flush.
    if (object.destroying_) return;
    object.destroying_ = true;
    pendingObjects_.push_back(object.id());
}

void World::destroy(Component& component) {
    if (component.destroying_) return;
    component.destroying_ = true;
    pendingComponents_.push_back(component.id());
}

// Runs parents before children and leaves out components that never woke, so onDestroy() is called
// only where awake() was.
void World::callOnDestroy(GameObject& object) {
    for (auto& c : object.components_)
        if (c->awoken_) {
            c->awoken_ = false;  // once
            c->onDestroy();
        }
    for (size_t i = 0; i < object.children_.size(); ++i) callOnDestroy(*object.children_[i]);
}

void World::free(GameObject& object) {
    auto owned = detach(object);
    owned.reset();
}

void World::flushDestroyed() {
    // onDestroy may destroy more; loop until nothing is pending.
    for (int guard = 0; guard < 64 && (!pendingObjects_.empty() || !pendingComponents_.empty()); ++guard) {
        // The queue is emptied into a local first, so destroy() calls made by an onDestroy() land
        // in the member and are handled in a later round. After 64 rounds the rest stays queued
        // for the next flush.
        auto comps = std::move(pendingComponents_);
        pendingComponents_.clear();
        for (ObjectId id : comps) {
            auto* c = dynamic_cast<Component*>(Object::find(id));
            if (!c) continue;
            if (c->awoken_) {
                c->awoken_ = false;
                c->onDestroy();
            }
            auto& list = c->owner_->components_;
            auto it = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
            if (it != list.end()) list.erase(it);
        }
        auto objs = std::move(pendingObjects_);
        pendingObjects_.clear();
        std::vector<GameObject*> live;
        for (ObjectId id : objs)
            if (auto* o = dynamic_cast<GameObject*>(Object::find(id))) live.push_back(o);
        // Every onDestroy() of this batch runs before anything in the batch is freed, so a handler
        // can still reach the other objects being destroyed with it.
        for (GameObject* o : live) callOnDestroy(*o);
        for (ObjectId id : objs)
            if (auto* o = dynamic_cast<GameObject*>(Object::find(id))) {
                // A parent destroyed in the same pass already freed it.
                free(*o);
            }
    }
}

// All scene roots get their onDestroy() calls before the first is freed, and the loop rereads the
// size, so a root added by a handler is covered too. The closing flush also carries out requests
// already waiting for persistent objects.
void World::destroySceneObjects() {
    for (size_t i = 0; i < sceneRoots_.size(); ++i) {
        sceneRoots_[i]->destroying_ = true;
        callOnDestroy(*sceneRoots_[i]);
    }
    auto roots = std::move(sceneRoots_);
    sceneRoots_.clear();
    roots.clear();
    // Destruction requests for freed objects are void now.
    flushDestroyed();
}

void World::clear() {
    for (auto* r : roots()) callOnDestroy(*r);
    auto a = std::move(sceneRoots_);
    auto b = std::move(persistentRoots_);
    sceneRoots_.clear();
    persistentRoots_.clear();
    a.clear();
    b.clear();
    pendingObjects_.clear();
    pendingComponents_.clear();
    toStart_.clear();
}

void World::wakeComponent(Component& c) {
    if (c.awoken_ || c.destroying_) return;
    // Set before awake() so that a wake() reached from inside it does not call it again. Queueing
    // first as well puts this component ahead of those its awake() wakes.
    c.awoken_ = true;
    toStart_.push_back(c.id());
    c.awake();
}

void World::wake(GameObject& object) {
    // A call made during a suspension is not remembered: whoever suspended waking must call wake()
    // again afterwards, as loadParsed() does.
    if (wakeSuspended_ > 0 || !object.activeInHierarchy()) return;
    // Index loops: awake() may add components or children.
    for (size_t i = 0; i < object.components_.size(); ++i) wakeComponent(*object.components_[i]);
    for (size_t i = 0; i < object.children_.size(); ++i)
        if (object.children_[i]->active_) wake(*object.children_[i]);
}

// Works on the queue as it stood at the call; components woken by a start() wait for the next
// call. Inactive ones are kept and go back in front: with A and B queued, B disabled and A's
// start() waking C, the queue ends as B, C.
void World::runStarts() {
    auto pending = std::move(toStart_);
    toStart_.clear();
    std::vector<ObjectId> keep;
    for (ObjectId id : pending) {
        auto* c = dynamic_cast<Component*>(Object::find(id));
        if (!c || c->started_ || c->isDestroying()) continue;
        if (!c->isActiveAndEnabled()) {
            keep.push_back(id);
            continue;
        }
        c->started_ = true;
        c->start();
    }
    toStart_.insert(toStart_.begin(), keep.begin(), keep.end());
}

namespace {
void collectUpdates(GameObject& o, std::vector<ObjectId>& out) {
    if (!o.activeSelf()) return;
    for (auto& c : o.components()) out.push_back(c->id());
    for (auto& ch : o.children()) collectUpdates(*ch, out);
}
}  // namespace

void World::runUpdates() {
    // The ids are gathered before the first update(), so objects added during the pass wait for
    // the next one. The checks are made again at each turn, because an earlier update() may have
    // disabled or destroyed a component.
    std::vector<ObjectId> ids;
    for (auto* r : roots()) collectUpdates(*r, ids);
    for (ObjectId id : ids) {
        auto* c = dynamic_cast<Component*>(Object::find(id));
        if (c && c->started_ && c->isActiveAndEnabled() && !c->isDestroying()) c->update();
    }
}

void World::forEachActive(const std::function<void(GameObject&)>& fn) const {
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        // An inactive object hides its whole subtree, so children that are active themselves are
        // not visited either.
        if (!o.activeSelf()) return;
        fn(o);
        for (size_t i = 0; i < o.childCount(); ++i) walk(o.child(i));
    };
    for (auto& r : sceneRoots_) walk(*r);
    for (auto& r : persistentRoots_) walk(*r);
}

}  // namespace platform
