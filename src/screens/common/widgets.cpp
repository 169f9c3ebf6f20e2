/*
 * Registers four small UI components with the platform and runs them from its callbacks. The
 * spinner and the mascot do their work once in start, the empty-list line looks at its list in
 * update, and the hyperlink finds its label in awake and acts on clicks. References are fetched
 * with get() where they are used and tested for null first.
 */
#include "screens/common/widgets.h"

#include <random>

#include "platform/animation/tween.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/devices/url_opener.h"

PLATFORM_COMPONENT(Brightfield::Loading, "Loading");
PLATFORM_COMPONENT(Brightfield::Mascot, "Mascot");
PLATFORM_COMPONENT(Brightfield::EmptyListLine, "EmptyListLine");
PLATFORM_COMPONENT(Brightfield::TextHyperlink, "TextHyperlink");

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
    // Without a spot, size() - 1 below would wrap round to the largest size_t.
    if (positions.empty()) return;
    // One generator shared by every Mascot, seeded at the first start that gets here.
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, positions.size() - 1);
    size_t i = pick(random);
    rect().anchoredPosition = positions[i];
    // With three positions and two scales, spot 2 keeps its present scale and is logged.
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
    // A list that is not there counts as empty, so the line shows.
    if (platform::GameObject* items = list.get())
        for (size_t i = 0; i < items->childCount() && empty; ++i)
            if (items->child(i).activeSelf()) empty = false;
    // Runs in update, so setActive is called only when the state really changes.
    if (shown->activeSelf() != empty) shown->setActive(empty);
}

void TextHyperlink::awake() { text = getComponent<platform::Text>(); }

void TextHyperlink::onPointerClick(const platform::PointerEvent& e) {
    auto* label = text.get();
    if (!label) return;
    auto link = label->linkAt(e.position);
    if (!link) return;
    platform::log("Link: " + *link);
    platform::openUrl(*link);
}

}  // namespace Brightfield
