/*
 * Builds and runs the five list screens on which the visitor picks an age group, flag, sport, hair
 * and body. Each start runs the base class's start, then turns one AppData list into tappable
 * items, and each item remembers its position in that list. A tap writes that position to a
 * Session field and moves on; the age screen may first ask through a prompt. The order is Age,
 * Flag, Sport, Picture, Hair, Body, Avatar. Hair and Body draw their items from the face photo,
 * frame and earlier choices held in Session, so those must be set before they start.
 */
#include "screens/avatar/choice_screens.h"

#include "screens/avatar/choice_list.h"
#include "model/app_data.h"
#include "services/audio_controller.h"
#include "model/session.h"
#include "platform/i18n/localization.h"
#include "platform/core/registry.h"
#include "platform/io/resources.h"
#include "text/language_manager_extension.h"

PLATFORM_SCREEN(Brightfield::AgeScreen, "AgeScreen");
PLATFORM_SCREEN(Brightfield::FlagScreen, "FlagScreen");
PLATFORM_SCREEN(Brightfield::SportScreen, "SportScreen");
PLATFORM_SCREEN(Brightfield::HairScreen, "HairScreen");
PLATFORM_SCREEN(Brightfield::BodyScreen, "BodyScreen");

namespace Brightfield {

namespace {

// Gives the object to copy for each item, or nullptr when the scene has no template bound; the Ref
// is tested first because it is dereferenced to reach its object.
platform::GameObject* templateObject(const platform::Ref<platform::Image>& image) {
    return image ? &image->gameObject() : nullptr;
}
// The same for a Face template, so that the hair and body screens can make the same call as those
// with an Image template.
platform::GameObject* templateObject(const platform::Ref<Face>& face) {
    return face ? &face->gameObject() : nullptr;
}

// Looks the sprite up by name and puts it on the item's own Image; an item without an Image stays
// as it was copied.
void showSprite(platform::GameObject& item, const std::string& sprite) {
    if (auto* image = item.getComponent<platform::Image>())
        image->sprite = platform::Resources::sprite(sprite);
}

}  // namespace

// ---- age ----

void AgeScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    // The strings are the names the scene uses for these fields and handlers, so changing one here
    // means changing the scene too.
    f.bind("itemTemplate", itemTemplate);
    f.bind("itemContainer", itemContainer);
    f.bind("prompt", prompt);
    f.handler("AcceptPrompt", [this] { AcceptPrompt(); });
    f.handler("ClosePrompt", [this] { ClosePrompt(); });
    f.handler("Back", [this] { Back(); });
}

void AgeScreen::OnStart() {
    BaseScreen::OnStart();
    PopulateItems();
}

// Makes an item per age group, each with the group's button sprite and its name in the current
// language.
void AgeScreen::PopulateItems() {
    const auto& ages = AppData::Ages();
    for (size_t i = 0; i < ages.size(); ++i) {
        int index = static_cast<int>(i);
        // The tap handler holds its own copy of index, so the third item still reports 2 after the
        // loop has moved on.
        auto* item = MakeListItem(templateObject(itemTemplate), itemContainer.get(), index, true,
                                  *this, [this, index] { Choose(index); });
        // A missing item ends the loop: the entries after it get no item either, while the steps
        // after the loop still run.
        if (!item) break;
        showSprite(*item, ages[i].btnSprite);
        if (auto* label = item->getComponentInChildren<platform::Text>(true))
            label->text = LanguageManagerExtension::GetTextValueSpecial(
                platform::LocalizationManager::instance(), ages[i].age);
    }
    StartTapHand(Session::IdleHintDelay);
    // This has to follow the loop, since the base class's start ran before these labels existed.
    UpdateFont();
}

// Stores the group before deciding where to go, so the prompt's accept needs no index of its own.
// Index 0 opens the prompt and stays here; index 1 or higher goes straight to Flag.
void AgeScreen::Choose(int index) {
    AudioController::PlaySFX("SFX_Next");
    Session::ActiveAgeIndex = index;
    if (index <= 0) {
        if (auto* object = prompt.get()) object->setActive(true);
        return;
    }
    ChangeScene(Scenes::Flag);
}

// Choose has already put index 0 in Session by the time the prompt can be accepted, so only the
// scene change is left.
void AgeScreen::AcceptPrompt() { ChangeScene(Scenes::Flag); }

// Session keeps the index 0 that Choose stored until another group is tapped.
void AgeScreen::ClosePrompt() {
    if (auto* object = prompt.get()) object->setActive(false);
}

void AgeScreen::Back() { Go("SFX_Back", Scenes::Language); }

// ---- flag ----

void FlagScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    f.bind("itemTemplate", itemTemplate);
    f.bind("itemContainer", itemContainer);
    f.handler("Back", [this] { Back(); });
}

void FlagScreen::OnStart() {
    BaseScreen::OnStart();
    PopulateItems();
}

// The flag list holds plain sprite names, so an entry goes straight to showSprite.
void FlagScreen::PopulateItems() {
    const auto& flags = AppData::Flags();
    for (size_t i = 0; i < flags.size(); ++i) {
        int index = static_cast<int>(i);
        auto* item = MakeListItem(templateObject(itemTemplate), itemContainer.get(), index, true,
                                  *this, [index] {
                                      AudioController::PlaySFX("SFX_Next");
                                      // The choice is in Session before the scene change is asked
                                      // for, so the next scene can rely on it.
                                      Session::ActiveFlagIndex = index;
                                      ChangeScene(Scenes::Sport);
                                  });
        if (!item) break;
        showSprite(*item, flags[i]);
    }
    StartTapHand(Session::IdleHintDelay);
}

void FlagScreen::Back() { Go("SFX_Back", Scenes::Age); }

// ---- sport ----

void SportScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    f.bind("itemTemplate", itemTemplate);
    f.bind("itemContainer", itemContainer);
    f.handler("Back", [this] { Back(); });
}

void SportScreen::OnStart() {
    BaseScreen::OnStart();
    PopulateItems();
}

// Works as the flag list does, but a tap leads to the Picture scene: the photo taken there is what
// the hair and body items show.
void SportScreen::PopulateItems() {
    const auto& sports = AppData::Sports();
    for (size_t i = 0; i < sports.size(); ++i) {
        int index = static_cast<int>(i);
        auto* item = MakeListItem(templateObject(itemTemplate), itemContainer.get(), index, true,
                                  *this, [index] {
                                      AudioController::PlaySFX("SFX_Next");
                                      Session::ActiveSportIndex = index;
                                      ChangeScene(Scenes::Picture);
                                  });
        if (!item) break;
        showSprite(*item, sports[i]);
    }
    StartTapHand(Session::IdleHintDelay);
}

void SportScreen::Back() { Go("SFX_Back", Scenes::Flag); }

// ---- hair ----

void HairScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    f.bind("itemTemplate", itemTemplate);
    f.bind("itemContainer", itemContainer);
    f.handler("Back", [this] { Back(); });
}

void HairScreen::OnStart() {
    BaseScreen::OnStart();
    PopulateItems();
}

// Only records the choice; the items already on screen are not redrawn.
void HairScreen::ApplyHair(int hairIndex) { Session::ActiveHairIndex = hairIndex; }

// Each item is a small preview of the visitor's own face wearing one of the hairs. An item whose
// template has no Face is left as copied but can still be tapped.
void HairScreen::PopulateItems() {
    const auto& hairs = AppData::Hairs();
    for (size_t i = 0; i < hairs.size(); ++i) {
        int index = static_cast<int>(i);
        auto* item = MakeListItem(templateObject(itemTemplate), itemContainer.get(), index, true,
                                  *this, [this, index] {
                                      ApplyHair(index);
                                      AudioController::PlaySFX("SFX_Next");
                                      ChangeScene(Scenes::Body);
                                  });
        if (!item) break;
        if (auto* face = item->getComponent<Face>()) {
            // Body and overlay are switched off so that the items differ in their hair alone.
            face->ShowBody(false);
            face->ShowOverlay(false);
            face->ShowHair(true);
            face->SetFaceSnap(Session::ActiveFaceSnap);
            face->SetFaceIndex(Session::ActiveFaceIndex);
            // Uses the loop's index, not Session's hair, because every item shows a different one.
            face->SetHairIndex(index);
        }
        if (index == Session::ActiveHairIndex) ApplyHair(index);
    }
    StartTapHand(Session::IdleHintDelay);
}

void HairScreen::Back() { Go("SFX_Back", Scenes::Picture); }

// ---- body ----

void BodyScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    f.bind("itemTemplate", itemTemplate);
    f.bind("itemContainer", itemContainer);
    f.handler("Back", [this] { Back(); });
}

void BodyScreen::OnStart() {
    BaseScreen::OnStart();
    PopulateItems();
}

void BodyScreen::ApplyBody(int bodyIndex) { Session::ActiveBodyIndex = bodyIndex; }

// Each item previews the whole figure: photo, frame, hair and skin colour come from Session and
// are the same on every item, while the body is the entry's own.
void BodyScreen::PopulateItems() {
    const auto& bodies = AppData::Bodies();
    for (size_t i = 0; i < bodies.size(); ++i) {
        int index = static_cast<int>(i);
        auto* item = MakeListItem(templateObject(itemTemplate), itemContainer.get(), index, true,
                                  *this, [this, index] {
                                      AudioController::PlaySFX("SFX_Next");
                                      ApplyBody(index);
                                      // Body is the last of these choices, so a tap leaves the
                                      // lists for the Avatar scene.
                                      ChangeScene(Scenes::Avatar);
                                  });
        if (!item) break;
        if (auto* face = item->getComponent<Face>()) {
            face->ShowBody(true);
            face->ShowHair(true);
            face->ShowOverlay(false);
            face->SetFaceSnap(Session::ActiveFaceSnap);
            face->SetFaceIndex(Session::ActiveFaceIndex);
            // The hair is the one picked on the previous screen, unlike the body index below,
            // which changes from item to item.
            face->SetHairIndex(Session::ActiveHairIndex);
            face->SetSkinColor(Session::ActiveSkinColor);
            face->SetBodyIndex(index);
        }
        if (index == Session::ActiveBodyIndex) ApplyBody(index);
    }
    StartTapHand(Session::IdleHintDelay);
}

void BodyScreen::Back() { Go("SFX_Back", Scenes::Hair); }

}  // namespace Brightfield
