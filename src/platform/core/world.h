#pragma once
// The object store behind scenes: the roots of the loaded scene, the persistent roots that
// survive scene loads, deferred destruction, and the awake / start / update passes.
// Game code normally uses the free functions of scene.h instead.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/game_object.h"

namespace platform {

class World {
public:
    static World& get();

    GameObject& create(std::string name, GameObject* parent = nullptr);
    // Takes a built tree (not yet in the world) as a scene root or under a parent.
    GameObject& adopt(std::unique_ptr<GameObject> tree, GameObject* parent = nullptr);
    std::unique_ptr<GameObject> detach(GameObject& object);
    // Links a child under a parent without waking anything (building trees).
    static GameObject& attachChild(GameObject& parent, std::unique_ptr<GameObject> child);
    void makePersistent(GameObject& object);  // moves its root to the persistent roots

    const std::vector<std::unique_ptr<GameObject>>& sceneRoots() const { return sceneRoots_; }
    const std::vector<std::unique_ptr<GameObject>>& persistentRoots() const { return persistentRoots_; }
    // Every root: persistent first, then the scene's (the update order).
    std::vector<GameObject*> roots() const;
    bool isPersistentRoot(const GameObject& root) const;
    bool inWorld(const GameObject& object) const;

    void destroy(GameObject& object);  // deferred to flushDestroyed()
    void destroy(Component& component);
    void flushDestroyed();
    void destroySceneObjects();  // now: every non-persistent object (scene load)
    void clear();                // now: everything (tests, shutdown)

    // Wakes the components of an active subtree that have not woken yet.
    void wake(GameObject& object);
    void runStarts();
    void runUpdates();

    // Depth first over active objects in drawing order (scene roots then persistent roots).
    void forEachActive(const std::function<void(GameObject&)>& fn) const;

private:
    friend class GameObject;
    friend class WakeSuspension;
    void wakeComponent(Component& c);
    void callOnDestroy(GameObject& object);
    void free(GameObject& object);
    std::vector<std::unique_ptr<GameObject>>& rootListOf(const GameObject& root);

    std::vector<std::unique_ptr<GameObject>> sceneRoots_, persistentRoots_;
    std::vector<ObjectId> pendingObjects_, pendingComponents_, toStart_;
    int wakeSuspended_ = 0;  // live WakeSuspensions
};

// While one lives, components of the world do not wake when they are added or activated, so
// that a scene file or a copy is built and its fields filled before anything in it wakes.
// Suspensions nest; waking is back when the last one ends.
class WakeSuspension {
public:
    explicit WakeSuspension(World& world = World::get()) : world_(world) { ++world_.wakeSuspended_; }
    ~WakeSuspension() { --world_.wakeSuspended_; }
    WakeSuspension(const WakeSuspension&) = delete;
    WakeSuspension& operator=(const WakeSuspension&) = delete;

private:
    World& world_;
};

}  // namespace platform
