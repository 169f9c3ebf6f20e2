#pragma once
// The lobby, solo only in this build: PlayOffline starts the story alone. Partner matching
// (the inbox room, invitations, roles) comes with partner play.
#include "frame/base_screen.h"
#include "platform/widgets.h"

namespace Brightfield {

class LobbyScreen : public BaseScreen {
public:
    void PlayOffline();
    void Back();
    void ClosePrompt();

    platform::Ref<platform::GameObject> promptPanel;
    platform::Ref<platform::GameObject> loading;

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;
};

}  // namespace Brightfield
