#pragma once
// The shared step of the list screens: one copy of the item template per catalogue entry,
// under the container, named "Item<i>", with a click handler that remembers i.
#include <functional>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"

namespace Brightfield {

// The copy (nullptr, logged, when the template or the container is missing). `activate`
// makes the copy active, so the template may be kept hidden in the scene (every list does
// this, the hair and body lists too, whose templates the scenes keep hidden); `onClick` is
// added to the copy's Button.
platform::GameObject* MakeListItem(const platform::GameObject* itemTemplate,
                                   platform::GameObject* container, int index, bool activate,
                                   const platform::Component& owner, std::function<void()> onClick);

}  // namespace Brightfield
