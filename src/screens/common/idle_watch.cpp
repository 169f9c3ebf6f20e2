/*
 * Runs a small state machine from update: Watching adds up time without a touch, Prompting counts
 * down, and Ending waits for the visit to leave. A press during the countdown returns to Watching,
 * while a countdown that runs out, or a prompt that cannot be made, leads to Ending. The last
 * touched visit, the prompting watch and the frame of the closing tap are static, so they are
 * shared by the watches of all screens.
 */
#include "screens/common/idle_watch.h"

#include <cmath>

#include "model/session.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/io/settings.h"
#include "platform/ui/input.h"
#include "screens/common/base_screen.h"
#include "screens/common/visit_end.h"

PLATFORM_COMPONENT(Brightfield::IdleWatch, "IdleWatch");

namespace Brightfield {

bool IdleWatch::HoldsTaps() {
    if (IdleWatch* watch = prompting.get(); watch && watch->state != State::Watching) return true;
    // Covers a screen whose update runs after the watch has closed the prompt in the same frame:
    // the state is Watching again, but the tap is already used.
    return tapTakenFrame == platform::Time::frameCount();
}

void IdleWatch::update() {
    using platform::Input;
    bool touched = Input::pointerDown() || Input::pointerHeld();
    // Recorded before the watching test, so a touch on a screen that does not watch still marks
    // the visit as touched.
    if (touched) touchedVisit = Session::UserID;
    if (!watching) return;
    switch (state) {
        case State::Watching: {
            double limit = platform::Settings::current().kiosk.idleSeconds;
            // A limit of zero or less turns the prompt off. A new UserID differs from touchedVisit
            // until the first touch, so an untouched visit never starts the wait.
            if (touched || limit <= 0 || touchedVisit != Session::UserID) {
                idle = 0;
                return;
            }
            idle += platform::Time::deltaTime();
            if (idle >= limit) prompt();
            return;
        }
        case State::Prompting:
            // Only a new press counts here.
            if (Input::pointerDown()) {
                stay();
                return;
            }
            left -= platform::Time::deltaTime();
            if (left <= 0) {
                end();
                return;
            }
            // Rounding up shows 10 for 9.2 and 1 for 0.3, so 0 appears only once the visit is
            // ending.
            if (auto* p = shown.get()) p->ShowSeconds(static_cast<int>(std::ceil(left)));
            return;
        case State::Ending:
            return;
    }
}

void IdleWatch::prompt() {
    platform::log("Idle: are you still there? (" + std::string(platform::SceneManager::activeSceneName()) +
                  ")");
    state = State::Prompting;
    prompting = this;
    left = CountdownSeconds;
    shown = IdlePrompt::Make();
    if (!shown) {
        // Without a prompt to hide the face the visit ends at once.
        end();
        return;
    }
    shown->ShowSeconds(static_cast<int>(CountdownSeconds));
}

void IdleWatch::stay() {
    platform::log("Idle: the player is still there");
    state = State::Watching;
    idle = 0;
    // Must be noted here because clearing the state and prompting would otherwise let this same
    // tap reach the screen below.
    tapTakenFrame = platform::Time::frameCount();
    if (auto* p = shown.get()) platform::destroy(p->gameObject());
    shown.reset();
    prompting.reset();
}

void IdleWatch::end() {
    platform::log("Idle: the visit ends");
    // Set first, so later updates neither count down again nor accept a tap while the inbox reply
    // is awaited.
    state = State::Ending;
    if (auto* p = shown.get()) p->ShowSeconds(0);
    BaseScreen* screen = BaseScreen::Instance();
    OwnInboxMessage own = screen ? screen->OwnInfo() : OwnInboxMessage{};
    // The watch is the owner: if its scene goes before the reply comes, that reply does not end
    // the next visit. With no own message LeaveVisit runs at once.
    EndVisit(own, platform::Ref<platform::Component>(this), [] {
        // The face must not wait on the server: the message ages out on the others' lists.
        platform::log("Idle: the own Info is still in the inbox; leaving all the same");
        LeaveVisit();
    });
}

}  // namespace Brightfield
