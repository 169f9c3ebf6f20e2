#include "screens/common/widgets.h"

#include <algorithm>
#include <random>

#include "platform/animation/tween.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/devices/url_opener.h"
#include "platform/io/settings.h"
#include "screens/common/qr_texture.h"

PLATFORM_COMPONENT(Brightfield::Loading, "Loading");
PLATFORM_COMPONENT(Brightfield::Mascot, "Mascot");
PLATFORM_COMPONENT(Brightfield::EmptyListLine, "EmptyListLine");
PLATFORM_COMPONENT(Brightfield::TextHyperlink, "TextHyperlink");
PLATFORM_COMPONENT(Brightfield::HideOnTap, "HideOnTap");

namespace Brightfield {

void SpinForever(platform::GameObject& object) {
    platform::tween::rotateBy(object, {0, 0, -360}, 1.0f)
        .ease(platform::Ease::Linear)
        .loops(-1, platform::LoopType::Incremental);
}

void Loading::declare(platform::Fields& f) {
    Component::declare(f);
    f.bind("loading", loading);
}

void Loading::start() {
    if (auto* object = loading.get()) SpinForever(*object);
}

void Loading::Show() { gameObject().setActive(true); }
void Loading::Hide() { gameObject().setActive(false); }

void Mascot::declare(platform::Fields& f) {
    Component::declare(f);
    f.bind("positions", positions);
    f.bind("scales", scales);
}

void Mascot::start() {
    if (positions.empty()) return;
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, positions.size() - 1);
    size_t i = pick(random);
    rect().anchoredPosition = positions[i];
    if (i < scales.size()) rect().localScale = scales[i];
    else platform::log(gameObject().path() + ": Mascot has no scale for spot " + std::to_string(i));
}

void EmptyListLine::declare(platform::Fields& f) {
    Component::declare(f);
    f.bind("list", list);
    f.bind("line", line);
}

void EmptyListLine::update() {
    platform::GameObject* shown = line.get();
    if (!shown) return;
    bool empty = true;
    if (platform::GameObject* items = list.get())
        for (size_t i = 0; i < items->childCount() && empty; ++i)
            if (items->child(i).activeSelf()) empty = false;
    if (shown->activeSelf() != empty) shown->setActive(empty);
}

void TextHyperlink::declare(platform::Fields& f) {
    Component::declare(f);
    f.bind("code", code);
    f.bind("codePanel", codePanel);
}

void TextHyperlink::awake() { text = getComponent<platform::Text>(); }

void TextHyperlink::onPointerClick(const platform::PointerEvent& e) {
    auto* label = text.get();
    if (!label) return;
    auto link = label->linkAt(e.position);
    if (!link) return;
    platform::log("Link: " + *link);
    if (!platform::Settings::current().kiosk.enabled) {
        platform::openUrl(*link);
        return;
    }
    auto* image = code.get();
    const platform::Vec2 shown = image ? image->rect().size() : platform::Vec2{};
    auto texture = image ? QRTexture(*link, static_cast<int>(std::min(shown.x, shown.y))) : nullptr;
    if (!texture) {
        platform::log(gameObject().path() + ": kiosk mode, and the link cannot be shown as a QR code");
        return;
    }
    image->texture = std::move(texture);
    image->gameObject().setActive(true);
    if (auto* panel = codePanel.get()) panel->setActive(true);
    platform::log("Kiosk: the link is shown as a QR code");
}

void HideOnTap::onPointerClick(const platform::PointerEvent&) { gameObject().setActive(false); }

}  // namespace Brightfield
