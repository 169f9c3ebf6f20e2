/*
 * Makes one list row by copying a template under a container, naming it by its index and attaching
 * the caller's click handler to its Button.
 */
#include "screens/avatar/choice_list.h"

#include <string>

#include "platform/base/log.h"
#include "platform/core/scene.h"
#include "platform/ui/widgets.h"

namespace Brightfield {

platform::GameObject* MakeListItem(const platform::GameObject* itemTemplate,
                                   platform::GameObject* container, int index, bool activate,
                                   const platform::Component& owner, std::function<void()> onClick) {
    if (!itemTemplate || !container) {
        platform::log(owner.typeName() + ": the item template or its container is missing");
        return nullptr;
    }
    platform::GameObject* copy = platform::instantiate(*itemTemplate, container);
    if (!copy) return nullptr;
    copy->setName("Item" + std::to_string(index));
    // Without activate the copy is left in the state instantiate gave it.
    if (activate) copy->setActive(true);
    // A copy without a Button is logged but still returned, so callers get a row that shows and
    // ignores taps.
    if (auto* button = copy->getComponent<platform::Button>())
        button->onClick.add(owner, std::move(onClick));
    else
        platform::log(owner.typeName() + ": the item template has no Button");
    return copy;
}

}  // namespace Brightfield
