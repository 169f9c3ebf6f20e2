#pragma once
// Singleton<T>: the base of a component of which one is wanted per scene (the scene's screen).
// It gives T a static accessor and forwards the engine's life-cycle calls to the hooks
// OnAwake, OnStart, OnUpdate and OnDestroyed, which subclasses override.
//
// T names itself for the log with `static constexpr std::string_view FullTypeName`
// ("Brightfield.BaseScreen").
#include <string>
#include <string_view>

#include "platform/base/log.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/scene.h"

template <class T>
class Singleton : public platform::Component {
public:
    // The scene's one T once it has started; nullptr (and "[T] is not ready") before that.
    static T* Instance() {
        if (isReady_) return instance_.get();
        platform::log("[" + std::string(T::FullTypeName) + "] is not ready");
        return nullptr;
    }
    static bool IsReady() { return isReady_; }

protected:
    static void SetReady(bool ready) { isReady_ = ready; }

    // Counts the Ts of the loaded scene: exactly one becomes the instance; none or several
    // are logged and the instance keeps its previous value.
    virtual void OnAwake() {
        auto all = platform::findObjectsOfType<T>();
        if (all.size() == 1) instance_ = platform::Ref<T>(all.front());
        else if (all.empty()) platform::log("[" + std::string(T::FullTypeName) + "] instance not found!");
        else platform::log("[" + std::string(T::FullTypeName) + "] instance is not singleton!");
    }
    virtual void OnStart() {}
    virtual void OnUpdate() {}
    virtual void OnDestroyed() { isReady_ = false; }

    // The engine's calls; subclasses override the hooks, never these.
    void awake() final { OnAwake(); }
    void start() final { OnStart(); }
    void update() final { OnUpdate(); }
    void onDestroy() final { OnDestroyed(); }

private:
    static inline platform::Ref<T> instance_;
    static inline bool isReady_ = false;
};
