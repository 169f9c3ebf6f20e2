// Finding objects of the loaded scene and the persistent roots by name or path.
#include "platform/core/scene.h"

#include <functional>

namespace platform {

// Walks depth first, parent before children and scene roots before persistent ones, and returns
// the first match when several objects share a name.
GameObject* findObject(std::string_view nameOrPath, bool includeInactive) {
    GameObject* found = nullptr;
    bool isPath = nameOrPath.find('/') != std::string_view::npos;
    std::function<bool(GameObject&)> walk = [&](GameObject& o) -> bool {
        if (!includeInactive && !o.activeInHierarchy()) return false;
        bool match = false;
        if (isPath) {
            std::string p = o.path();
            // A path may match just the end of the full one, but only from the start of a whole
            // name: "Canvas/Logo" fits "Main/Canvas/Logo", where p[16 - 11 - 1] is '/', and not
            // "Main/OldCanvas/Logo", where the character before the match is 'd'.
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
