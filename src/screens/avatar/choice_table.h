#pragma once
// The choice table: the list screens of the avatar choices (age group, flag, sport, hair and
// body) are one screen, ChoiceScreen, and this table holds what each of them does. A row
// names the catalogue list the screen shows one item for, how an item shows its entry, the
// Session field a tap fills with the entry's index, and the scenes a tap and Back go to.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "model/app_data.h"
#include "model/scenes.h"
#include "model/session.h"
#include "platform/core/game_object.h"

namespace Brightfield {

// What the scene's item template carries, and so the type its "itemTemplate" field binds:
// a picture (Image) or the face compositor (Face).
enum class ChoiceItem { Image, Face };

struct ChoiceRow {
    Scenes scene;          // the scene of this row's screen, registered as "<scene>Screen"
    size_t (*listSize)();  // the catalogue list: one item per entry, in catalogue order
    ChoiceItem item;
    // Dresses the copy of the item template made for entry `index` of the list.
    void (*showEntry)(platform::GameObject& item, int index);
    int32_t* choice;  // the Session field a tap sets to the entry's index
    Scenes next;      // where a tap goes
    Scenes previous;  // where Back goes
};

// The length of one catalogue list of AppData.
template <auto List>
size_t CatalogueSize() {
    return (AppData::Instance().*List).size();
}

// The item's Image shows the sprite of this name.
void ShowSpriteNamed(platform::GameObject& item, const std::string& sprite);
// The item's Image shows the sprite named by entry `index` of a list of sprite names.
template <auto List>
void ShowSprite(platform::GameObject& item, int index) {
    ShowSpriteNamed(item, (AppData::Instance().*List)[static_cast<size_t>(index)]);
}
// The item's Image shows the age group's button sprite, its label the group's localized name.
void ShowAgeGroup(platform::GameObject& item, int index);
// The item's Face shows the player's face (photo and face frame) with this hair; the body,
// the clothes and the face overlay are hidden.
void ShowHairOnFace(platform::GameObject& item, int index);
// The item's Face shows the whole figure: the player's face, the chosen hair, the body in the
// player's skin colour and these clothes; the face overlay is hidden.
void ShowBodyOnFigure(platform::GameObject& item, int index);

// clang-format off
inline constexpr ChoiceRow ChoiceTable[] = {
    // scene        catalogue list                    item               how an item shows its entry
    //              Session field                     next               previous
    {Scenes::Age,   CatalogueSize<&AppData::ages>,    ChoiceItem::Image, ShowAgeGroup,
                    &Session::ActiveAgeIndex,         Scenes::Flag,      Scenes::Language},
    {Scenes::Flag,  CatalogueSize<&AppData::flags>,   ChoiceItem::Image, ShowSprite<&AppData::flags>,
                    &Session::ActiveFlagIndex,        Scenes::Sport,     Scenes::Age},
    {Scenes::Sport, CatalogueSize<&AppData::sports>,  ChoiceItem::Image, ShowSprite<&AppData::sports>,
                    &Session::ActiveSportIndex,       Scenes::Picture,   Scenes::Flag},
    {Scenes::Hair,  CatalogueSize<&AppData::hairs>,   ChoiceItem::Face,  ShowHairOnFace,
                    &Session::ActiveHairIndex,        Scenes::Body,      Scenes::Picture},
    {Scenes::Body,  CatalogueSize<&AppData::bodies>,  ChoiceItem::Face,  ShowBodyOnFigure,
                    &Session::ActiveBodyIndex,        Scenes::Avatar,    Scenes::Hair},
};
// clang-format on

// Where a scene's row is in the table, found while compiling: asking for a scene without a
// row does not compile.
consteval size_t ChoiceRowIndex(Scenes scene) {
    for (size_t i = 0; i < std::size(ChoiceTable); ++i)
        if (ChoiceTable[i].scene == scene) return i;
    throw "the choice table has no row for this scene";
}

}  // namespace Brightfield
