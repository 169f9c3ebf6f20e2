#pragma once
// A fixed Arabic label: every frame it sets the text label of its own object to the shaped
// form of `text` (joined presentation forms, no diacritics, Arabic-Indic digits) in display
// order, without reversing it. It shapes again every frame, so it is meant for a few labels.
#include <string>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/ref.h"
#include "platform/ui/widgets.h"

class ArabicTMPro : public platform::Component {
public:
    std::string text;                     // the authored Arabic text, in reading order
    platform::Ref<platform::Text> txtUI;  // the label; taken from its own object when woken

protected:
    void declare(platform::Fields& f) override;
    void awake() override;
    void update() override;
};
