/*
 * Gives components their link to the owning object, their routines and their declared fields.
 * Routines are started under the component's id, and that same id is used to stop them, at the
 * latest in the destructor.
 */
#include "platform/core/component.h"

#include <typeinfo>

#include "platform/core/fields.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"

namespace platform {

Component::Component() = default;

Component::~Component() { stopRoutinesOf(id()); }

// Needs an owner: unlike isActiveAndEnabled, this does not check for null.
RectTransform& Component::rect() const { return owner_->rect(); }
const std::string& Component::name() const { return owner_->name(); }

bool Component::isActiveAndEnabled() const { return enabled_ && owner_ && owner_->activeInHierarchy(); }

// Also true when any object from the owner up to the root is being destroyed.
bool Component::isDestroying() const {
    if (destroying_) return true;
    for (GameObject* o = owner_; o; o = o->parent())
        if (o->isDestroying()) return true;
    return false;
}

std::string Component::typeName() const {
    std::string n = ComponentRegistry::nameOf(*this);
    // The fallback for a component without a registry name is implementation-defined text.
    return n.empty() ? typeid(*this).name() : n;
}

RoutineHandle Component::startRoutine(Routine routine) {
    return platform::startRoutine(std::move(routine), id());
}

void Component::stopRoutine(RoutineHandle& handle) { platform::stopRoutine(handle); }

void Component::stopAllRoutines() { stopRoutinesOf(id()); }

Fields& Component::fields() {
    if (!fields_) {
        // Set before `declare` runs, so a call to fields() from inside it finds this object
        // instead of recursing.
        fields_ = std::make_unique<Fields>();
        declare(*fields_);
    }
    return *fields_;
}

bool Component::invokeHandler(std::string_view name) {
    auto* h = fields().findHandler(name);
    if (!h) return false;
    (*h)(FieldValue());
    return true;
}

void Component::declare(Fields&) {}

}  // namespace platform
