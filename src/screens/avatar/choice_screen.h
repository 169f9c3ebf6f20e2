#pragma once
// ChoiceScreen: the list screen of one avatar choice, run by its row of the choice table.
// When it starts it makes one copy of the item template per entry of the row's catalogue
// list, under the item container, named "Item<i>"; tapping an item plays "SFX_Next", stores
// i in the row's Session field and goes to the row's next scene; Back goes to the row's
// previous scene. Each row's screen is a type of its own, registered for scene files under
// the scene's name ("FlagScreen"), so that the registry and the log name it as before.
#include <cstddef>
#include <iterator>

#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/ui/widgets.h"
#include "screens/avatar/choice_table.h"
#include "screens/common/base_screen.h"
#include "screens/common/face.h"

namespace Brightfield {

class ChoiceScreen : public BaseScreen {
public:
    void Back();

    const ChoiceRow& Row() const { return row_; }

    // The scene's "itemTemplate": bound as an Image or as a Face, as the row's item says.
    platform::Ref<platform::Image> itemTemplate;
    platform::Ref<Face> faceItemTemplate;
    platform::Ref<platform::GameObject> itemContainer;

protected:
    explicit ChoiceScreen(const ChoiceRow& row) : row_(row) {}

    // Binds "itemTemplate", "itemContainer" and the handler "Back".
    void declare(platform::Fields& f) override;
    void OnStart() override;

    // After a tap has played its sound and set the Session field: whether the screen goes on
    // to the next scene at once. A screen that asks something first answers false.
    virtual bool GoesOnAfterChoosing(int index);

private:
    void PopulateItems();
    platform::GameObject* MakeItem(int index);
    void Choose(int index);

    const ChoiceRow& row_;
};

// The age groups. The youngest group (index 0) opens a prompt asking for a grown-up before
// going on; the prompt's accept goes on without a sound, its close only hides it. The items
// carry labels, so the language's font is applied again once they exist.
class AgeScreen final : public ChoiceScreen {
public:
    AgeScreen() : ChoiceScreen(ChoiceTable[ChoiceRowIndex(Scenes::Age)]) {}

    void AcceptPrompt();
    void ClosePrompt();

    platform::Ref<platform::GameObject> prompt;

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;
    bool GoesOnAfterChoosing(int index) override;
};

// The screen of row `Index` of the choice table: a type of its own, so that the registry
// names it back ("FlagScreen").
template <size_t Index>
class ChoiceScreenOf final : public ChoiceScreen {
    static_assert(Index < std::size(ChoiceTable), "a row of the choice table");

public:
    ChoiceScreenOf() : ChoiceScreen(ChoiceTable[Index]) {}
};

using FlagScreen = ChoiceScreenOf<ChoiceRowIndex(Scenes::Flag)>;
using SportScreen = ChoiceScreenOf<ChoiceRowIndex(Scenes::Sport)>;
using HairScreen = ChoiceScreenOf<ChoiceRowIndex(Scenes::Hair)>;
using BodyScreen = ChoiceScreenOf<ChoiceRowIndex(Scenes::Body)>;

}  // namespace Brightfield
