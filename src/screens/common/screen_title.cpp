/*
 * Places a title's box and styles its label from kTitleStyle when the object awakes; an object
 * without a label gets only the box.
 */
#include "screens/common/screen_title.h"

#include "platform/core/game_object.h"
#include "platform/core/rect_transform.h"
#include "platform/core/registry.h"
#include "platform/ui/widgets.h"

PLATFORM_COMPONENT(Brightfield::ScreenTitle, "ScreenTitle");

namespace Brightfield {

void ScreenTitle::awake() {
    platform::RectTransform& box = rect();
    box.anchorMin = box.anchorMax = {0, 0};
    // The pivot is the middle of the top edge, so the box hangs down from y 1725 to 1535 (1725 -
    // 190).
    box.pivot = {0.5f, 1};
    box.anchoredPosition = {platform::kCanvasSize.x / 2, kTitleStyle.top};
    box.sizeDelta = kTitleStyle.size;
    if (auto* label = gameObject().getComponent<platform::Text>()) {
        label->fontSize = kTitleStyle.fontSize;
        label->color = kTitleStyle.color;
        label->align = platform::HAlign::Center;
        label->valign = platform::VAlign::Top;
        label->wrap = true;
    }
}

}  // namespace Brightfield
