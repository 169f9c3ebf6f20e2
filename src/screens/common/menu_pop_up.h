#pragma once
// MenuPopUp: the in-game menu every screen's Menu button opens: About, Quit (end this visit,
// see visit_end.h) and Close. It lives in one scene: made from the template
// "MenuPopUp" under the scene's canvas on first use, gone with the scene. Opened from the
// lobby it also knows the lobby's inbox message, which Quit removes before leaving.
#include <string>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/ref.h"
#include "platform/ui/widgets.h"

namespace Brightfield {

class MenuPopUp : public platform::Component {
public:
    // Finds or makes the pop-up; a non-empty messageId is kept with its room for Quit.
    static void Appear(const std::string& messageId, const std::string& roomName);

    void About();
    void Quit();
    void Close();

    platform::Ref<platform::Text> label;
    std::string infoMessageId;
    std::string scenarioName;
    bool isBusy = false;

    // The pop-up of the loaded scene, if one is open (tests).
    static MenuPopUp* Current();

protected:
    void declare(platform::Fields& f) override;

private:
    static MenuPopUp* Instance();

    static inline platform::Ref<MenuPopUp> instance;
};

}  // namespace Brightfield
