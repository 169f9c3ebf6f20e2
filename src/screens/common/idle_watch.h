#pragma once
// IdleWatch: ends a visit its player has walked away from, so their face is not left on
// screen for the next one. Every screen has one (BaseScreen adds it). Once a visit has had
// its first touch, `[kiosk] idle_seconds` of game time without a touch shows the
// IdlePrompt, which counts down ten seconds: a tap anywhere keeps the visit (the prompt
// closes and the wait starts again); otherwise the visit ends as the menu's Quit ends it
// (visit_end.h). The start and attract screens do not watch; a visit nobody has touched
// yet (the language screen the attract screen leads to) has nothing to end.
#include <cstdint>
#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "screens/common/idle_prompt.h"

namespace Brightfield {

class IdleWatch : public platform::Component {
public:
    static constexpr float CountdownSeconds = 10;

    bool watching = true;  // false on the start and attract screens

    // True while a prompt shows, and in the frame a tap closed it: screens that read taps
    // from the pointer themselves leave those alone.
    static bool HoldsTaps();

protected:
    void update() override;

private:
    enum class State { Watching, Prompting, Ending };

    void prompt();
    void stay();
    void end();

    State state = State::Watching;
    float idle = 0;  // game seconds since the last touch
    float left = 0;  // seconds left on the prompt's countdown
    platform::Ref<IdlePrompt> shown;

    static inline std::string touchedVisit;  // the user id of the last visit touched
    static inline platform::Ref<IdleWatch> prompting;
    static inline int64_t tapTakenFrame = -1;
};

}  // namespace Brightfield
