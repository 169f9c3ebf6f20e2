#pragma once
// BaseScreen: the base of the one screen controller every scene holds. It gives every screen
// the same start (restore the player's language, prepare the tap hint, apply the language's
// font, watch for a player who walked away), the scene change, the tap hint and the
// analytics send.
#include <string_view>

#include "model/scenes.h"
#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "screens/common/visit_end.h"
#include "services/singleton.h"

namespace Brightfield {

class BaseScreen : public Singleton<BaseScreen> {
public:
    static constexpr std::string_view FullTypeName = "Brightfield.BaseScreen";

    // The only way the game changes scene: tells the current screen, then loads the scene
    // named after the enumerator. Without a started screen it logs and changes nothing.
    static void ChangeScene(Scenes scene);

    // Every text label of the loaded scene gets the current language's font and direction.
    void UpdateFont();

    // Builds the visit's analytics record and hands it to the Analytics service.
    void SendAnalytics();

    // The standard handlers of the navigation table: "Open Menu" and the menu pop-up; the
    // attract screen with "SFX_Back". Screens bind them under "Menu" and "FakeSplash".
    void Menu();
    void FakeSplash();

    // The player's own inbox message that ending the visit removes (the lobby's "Info").
    virtual OwnInboxMessage OwnInfo() const { return {}; }

protected:
    // Binds "tapHand". Screens call BaseScreen::declare first.
    void declare(platform::Fields& f) override;
    // The common start; screens with a start of their own call it first.
    void OnStart() override;

    // A routine that shows tapHand after `delay` seconds of game time and clears ShowTapHand.
    platform::Routine showTapHand(float delay);
    // Starts showTapHand(delay) and keeps it in ShowTapHand.
    void StartTapHand(float delay);
    // Stops a waiting hint, clears ShowTapHand and hides tapHand.
    void CancelTapHand();

    // Called on the current screen when a scene change begins.
    virtual void BeforeSceneChanged() {}

    // False for the screens where no visit is under way to end (start, attract): their
    // IdleWatch never prompts.
    virtual bool WatchesIdle() const { return true; }

    // Plays an effect and changes scene (the buttons of the navigation table).
    static void Go(const char* sound, Scenes scene);

    platform::Ref<platform::GameObject> tapHand;
    platform::RoutineHandle ShowTapHand;
};

}  // namespace Brightfield
