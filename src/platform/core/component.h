#pragma once
// Component: a behaviour or widget attached to a GameObject. The engine calls the hooks
// awake() (once, when its object is first active), start() (once, before its first update),
// update() (every frame while active and enabled) and onDestroy() (when it goes).
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

namespace platform {

class GameObject;
class RectTransform;
class Fields;

class Component : public Object {
public:
    Component();
    ~Component() override;

    GameObject& gameObject() const { return *owner_; }
    RectTransform& rect() const;
    const std::string& name() const;  // the object's name

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isActiveAndEnabled() const;
    bool isDestroying() const;  // destroy() was called on it or its object
    bool hasStarted() const { return started_; }

    // The registered type name ("Image", "SplashScreen"), or the C++ type name if none.
    std::string typeName() const;

    template <class T>
    T* getComponent() const;

    // Routines owned by this component: they stop when it is destroyed.
    RoutineHandle startRoutine(Routine routine);
    void stopRoutine(RoutineHandle& handle);  // also clears the handle
    void stopAllRoutines();

    // The fields and handlers this component declares (declare() is called once, lazily).
    Fields& fields();
    // Calls a declared handler; false when there is none of that name.
    bool invokeHandler(std::string_view name);

protected:
    // Declares bindable fields and button handlers: f.bind("sentence", sentence);
    // f.handler("Back", [this] { Back(); }). Derived classes call their base's declare first.
    virtual void declare(Fields& f);
    virtual void awake() {}
    virtual void start() {}
    virtual void update() {}
    virtual void onDestroy() {}

private:
    friend class GameObject;
    friend class World;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool destroying_ = false;
    std::unique_ptr<Fields> fields_;
};

}  // namespace platform

#include "platform/core/game_object.h"

template <class T>
T* platform::Component::getComponent() const {
    return owner_->getComponent<T>();
}
