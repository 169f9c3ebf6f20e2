#pragma once
// The accessor of a long-lived service: the cached component, else the first one found in
// the loaded scenes (two or more are reported with the service's two messages), else a new
// object of the service's name with the component. Every access keeps the object across
// scene loads. A destroyed service reads as an empty cache and is found or made again.
#include <string>

#include "platform/base/log.h"
#include "platform/core/ref.h"
#include "platform/core/scene.h"

namespace Brightfield {

struct ServiceNames {
    const char* objectName;  // of the object made when no scene holds one
    const char* multiple;    // "Multiple instance of X is not allowed!"
    const char* takeFirst;   // "Take the first recognized X!"
};

template <class S>
S* FindOrCreateService(platform::Ref<S>& cache, const ServiceNames& names) {
    if (!cache) {
        auto all = platform::findObjectsOfType<S>();
        if (!all.empty()) {
            if (all.size() >= 2) {
                platform::log(names.multiple);
                platform::log(names.takeFirst);
            }
            cache = platform::Ref<S>(all.front());
        } else {
            auto& object = platform::createObject(names.objectName);
            cache = platform::Ref<S>(&object.addComponent<S>());
        }
    }
    S* service = cache.get();
    platform::dontDestroyOnLoad(service->gameObject());
    return service;
}

}  // namespace Brightfield
