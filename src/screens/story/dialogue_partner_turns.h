#pragma once
// PartnerTurns: the dialogue's side of partner play. The rows of the local player's role go
// out to the partner as "Next" triggers, one at a time in the order they were played; the
// partner's triggers come in through the inbox checks and wait in a queue until a step of the
// dialogue that belongs to the partner takes them. Everything goes through the dialogue's
// view of the game-server client (PartnerInbox::Current()) and one inbox session, which
// checks every `checkFrequency` seconds of idle time and gives up a call that has had no
// answer for `inboxTimeout` seconds (a failed check never reports itself: see PartnerInbox).
//
// A turn whose send failed: one the server certainly did not store goes out again at the
// next check time, before the check; one it may have stored (the call timed out or broke
// after it went out, or was given up) is not sent twice, so the partner never plays a row
// twice.
//
// Incoming: only "Next" messages addressed to this player and sent by the partner
// (Session::PartnerID) count; each message id is handled once per visit. Solo play makes no
// inbox call at all: there is no partner game, so no room to ask.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/routine.h"
#include "platform/io/json.h"
#include "services/online/inbox_session.h"

namespace Brightfield {

class PartnerTurns {
public:
    // How the dialogue starts the routines of the checks (they belong to the screen).
    using StartRoutine = std::function<void(platform::Routine)>;

    PartnerTurns();

    // Set before the first row runs: whether a partner game is played (false: solo, no inbox
    // call), the room turns are sent to (the story's), this player's user id, the check
    // period and the give-up time.
    void begin(bool partnerGame, std::string room, std::string selfId, float checkFrequency,
               float inboxTimeout, StartRoutine startRoutine);
    // The frame step of the checks and give-ups.
    void update(float dt);

    // Announces a row of the local player's role to the partner.
    void announce(const std::string& stringcode);
    // The oldest queued row of the partner, taken from the queue.
    std::optional<std::string> takeNext();

    // Runs when a partner's row was queued (the dialogue hides its waiting indicator).
    std::function<void()> onArrived;

    bool Busy() const { return inbox.Busy(); }
    const std::deque<std::string>& Queued() const { return queued; }
    const std::vector<std::string>& Seen() const { return inbox.Seen(); }

private:
    void sendFirst();
    void turnEnded(const std::string& code, const InboxResult& result);
    platform::Routine CheckInbox(platform::Json reply);
    void OnGetNextSpeech(const std::string& messageId, const platform::Json& data);

    InboxSession inbox;
    bool partnerGame = false;
    std::string room;
    std::string selfId;
    StartRoutine start;
    std::deque<platform::Json> outgoing;  // the first is being sent or waits to go again
    bool turnInFlight = false;
    std::deque<std::string> queued;
    // Replies that come after the dialogue is gone find this expired.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

}  // namespace Brightfield
