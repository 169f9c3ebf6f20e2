/*
 * Finds the text label on the component's own object when it wakes and writes the shaped `text`
 * into it on each update, so other text put there is soon replaced.
 */
#include "text/arabic_tmpro.h"

#include "platform/base/log.h"
#include "platform/core/game_object.h"
#include "platform/core/registry.h"
#include "platform/i18n/arabic_shaper.h"

void ArabicTMPro::declare(platform::Fields& f) {
    f.bind("text", text);
    f.bind("txtUI", txtUI);
}

void ArabicTMPro::awake() {
    // A label found here replaces whatever txtUI referred to; if there is none, the earlier
    // reference stays in use.
    if (auto* own = gameObject().getComponent<platform::Text>()) txtUI = platform::Ref<platform::Text>(own);
    if (!txtUI) platform::log("ArabicTMPro on " + gameObject().path() + ": no text label on its object");
}

void ArabicTMPro::update() {
    if (platform::Text* label = txtUI.get()) label->text = platform::shapeArabic(text, false, true);
}

PLATFORM_COMPONENT(ArabicTMPro, "ArabicTMPro");
