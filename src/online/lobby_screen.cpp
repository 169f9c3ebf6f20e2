/*
 * Connects the lobby's scene to its code: declare binds two panel references and names the
 * handlers that the scene's buttons call, and OnStart hides both panels. PlayOffline and Back
 * leave through Go with a sound and a target scene. What the next scene should know about the game
 * mode travels in the static fields of Session.
 */
#include "online/lobby_screen.h"

#include "frame/audio_controller.h"
#include "frame/session.h"
#include "platform/registry.h"

PLATFORM_SCREEN(Brightfield::LobbyScreen, "LobbyScreen");

namespace Brightfield {

void LobbyScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    f.bind("promptPanel", promptPanel);
    f.bind("loading", loading);
    // The partner lobby's own fields are accepted and not used here.
    for (const char* name : {"itemTemplate", "itemContainer", "prompt", "actionYes", "actionNo",
                             "checkFrequency", "activeStory"})
        f.bindWith(name, [](const platform::FieldValue&, platform::BindContext&, std::string&) {
            return true;
        });
    f.handler("PlayOffline", [this] { PlayOffline(); });
    f.handler("Back", [this] { Back(); });
    f.handler("ClosePrompt", [this] { ClosePrompt(); });
}

void LobbyScreen::OnStart() {
    BaseScreen::OnStart();
    // A panel reference may be empty, so each one is tested before use.
    if (auto* panel = promptPanel.get()) panel->setActive(false);
    if (auto* waiting = loading.get()) waiting->setActive(false);
}

void LobbyScreen::PlayOffline() {
    // The mode and role are written before Go, so they are already in place when the scene change
    // begins.
    Session::IsMultiplayer = false;
    Session::ActiveRole = Speakers::Athlete;
    Go("SFX_Next", Scenes::Dialogue);
}

void LobbyScreen::Back() { Go("SFX_Back", Scenes::Story); }

void LobbyScreen::ClosePrompt() {
    if (auto* panel = promptPanel.get()) panel->setActive(false);
}

}  // namespace Brightfield
