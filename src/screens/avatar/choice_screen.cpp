/*
 * Runs the list screens where the player picks one catalogue entry, driven by the data in row_:
 * the kind of item, the list size, how an entry is shown, where the choice is stored and which
 * scenes come before and after. OnStart builds the rows, each row's Button calls Choose with its
 * index, and Choose stores it and asks GoesOnAfterChoosing whether to leave. AgeScreen overrides
 * that hook to put a prompt in between.
 */
#include "screens/avatar/choice_screen.h"

#include <string>

#include "model/session.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "services/audio_controller.h"

PLATFORM_SCREEN(Brightfield::AgeScreen, "AgeScreen");
PLATFORM_SCREEN(Brightfield::FlagScreen, "FlagScreen");
PLATFORM_SCREEN(Brightfield::SportScreen, "SportScreen");
PLATFORM_SCREEN(Brightfield::HairScreen, "HairScreen");
PLATFORM_SCREEN(Brightfield::BodyScreen, "BodyScreen");

namespace Brightfield {

// ---- the choice screen ----

void ChoiceScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    // A template without the row's component fails to bind, so the list logs it is missing.
    if (row_.item == ChoiceItem::Face) f.bind("itemTemplate", faceItemTemplate);
    else f.bind("itemTemplate", itemTemplate);
    f.bind("itemContainer", itemContainer);
    f.handler("Back", [this] { Back(); });
}

void ChoiceScreen::OnStart() {
    BaseScreen::OnStart();
    PopulateItems();
}

void ChoiceScreen::PopulateItems() {
    size_t count = row_.listSize();
    for (size_t i = 0; i < count; ++i) {
        int index = static_cast<int>(i);
        platform::GameObject* item = MakeItem(index);
        // The template and container are the same for every index, so a failure would repeat;
        // stopping here logs it once. The tap hint is started regardless, also for an empty list.
        if (!item) break;
        row_.showEntry(*item, index);
    }
    StartTapHand(Session::IdleHintDelay);
}

// The copy is made active, so the scene may keep its template hidden (every list scene
// does); a copy without a Button is kept but cannot be chosen.
platform::GameObject* ChoiceScreen::MakeItem(int index) {
    const platform::GameObject* original = nullptr;
    if (auto* image = itemTemplate.get()) original = &image->gameObject();
    // If both templates are bound, the face template wins.
    if (auto* face = faceItemTemplate.get()) original = &face->gameObject();
    if (!original || !itemContainer) {
        platform::log(typeName() + ": the item template or its container is missing");
        return nullptr;
    }
    platform::GameObject* copy = platform::instantiate(*original, itemContainer.get());
    if (!copy) return nullptr;
    copy->setName("Item" + std::to_string(index));
    copy->setActive(true);
    if (auto* button = copy->getComponent<platform::Button>())
        button->onClick.add(*this, [this, index] { Choose(index); });
    else platform::log(typeName() + ": the item template has no Button");
    return copy;
}

// The choice is written before the hook is asked, so a screen that holds back the scene change can
// go on later without knowing the index.
void ChoiceScreen::Choose(int index) {
    AudioController::PlaySFX("SFX_Next");
    *row_.choice = index;
    if (GoesOnAfterChoosing(index)) ChangeScene(row_.next);
}

bool ChoiceScreen::GoesOnAfterChoosing(int) { return true; }

void ChoiceScreen::Back() { Go("SFX_Back", row_.previous); }

// ---- age groups ----

void AgeScreen::declare(platform::Fields& f) {
    ChoiceScreen::declare(f);
    f.bind("prompt", prompt);
    f.handler("AcceptPrompt", [this] { AcceptPrompt(); });
    f.handler("ClosePrompt", [this] { ClosePrompt(); });
}

void AgeScreen::OnStart() {
    ChoiceScreen::OnStart();
    UpdateFont();
}

// Entry 0 opens the prompt and stays on the screen; later entries go straight on.
bool AgeScreen::GoesOnAfterChoosing(int index) {
    if (index > 0) return true;
    if (auto* object = prompt.get()) object->setActive(true);
    return false;
}

// Index 0 was already stored by Choose, so only the scene change is left to do.
void AgeScreen::AcceptPrompt() { ChangeScene(Row().next); }

// The stored choice is not undone; the next tap on a row overwrites it.
void AgeScreen::ClosePrompt() {
    if (auto* object = prompt.get()) object->setActive(false);
}

}  // namespace Brightfield
