/*
 * Exchanges turns with the partner through the inbox session. Outgoing turns wait in a queue whose
 * front is the one being sent, and turnEnded() decides whether it is dropped or kept for another
 * try. Polled replies go through CheckInbox(), which filters them and queues the partner's row
 * codes until takeNext() hands them out. begin() has to come first, since update() and announce()
 * do nothing until it has marked a partner game.
 */
#include "screens/story/dialogue_partner_turns.h"

#include <utility>

#include "model/session.h"
#include "platform/base/log.h"
#include "services/online/inbox_call.h"
#include "services/online/partner_inbox.h"

namespace Brightfield {

// The hooks capture this object's address, so it must stay in place for as long as the session can
// call them.
PartnerTurns::PartnerTurns() {
    inbox.startPoll = [] {
        PartnerInbox& client = PartnerInbox::Current();
        return InboxCalls::Load(client, client.RoomName());
    };
    inbox.onPolled = [this](const platform::Json& reply) {
        if (start) start(CheckInbox(reply));
    };
    // The check time is used for a turn that has to go out again: the partner waits for it.
    inbox.onDue = [this] {
        // With nothing to send, false leaves the check time to the ordinary poll.
        if (outgoing.empty()) return false;
        sendFirst();
        return true;
    };
    inbox.onFailed = [](const InboxSession::Failure& failure) {
        if (failure.result.outcome == InboxResult::Outcome::GivenUp)
            platform::log("Dialogue: no answer from the partner inbox, checking again");
    };
}

void PartnerTurns::begin(bool partner, std::string roomName, std::string self, float checkFrequency,
                         float inboxTimeout, StartRoutine startRoutine) {
    partnerGame = partner;
    room = std::move(roomName);
    selfId = std::move(self);
    // Despite its name checkFrequency is a period: a larger value means rarer checks.
    inbox.pollPeriod = checkFrequency;
    inbox.giveUpAfter = inboxTimeout;
    start = std::move(startRoutine);
}

void PartnerTurns::update(float dt) {
    if (!partnerGame) return;
    inbox.update(dt, PartnerInbox::Current().IsConnected());
}

void PartnerTurns::announce(const std::string& stringcode) {
    if (!partnerGame) return;
    platform::Json data = platform::Json::object();
    data["Next"] = stringcode;
    outgoing.push_back(std::move(data));
    // If "B" is announced while "A" is in flight, it only joins the queue and goes out once "A"
    // has been answered. After a failed send nothing is in flight, so this sends the older turn at
    // the front first and the order holds.
    if (!turnInFlight) sendFirst();
}

void PartnerTurns::sendFirst() {
    if (outgoing.empty()) return;
    turnInFlight = true;
    platform::log("[Nakama] Send next trigger! ");
    // The turn is read but not removed: it stays at the front until turnEnded() knows how the send
    // went.
    const std::string code = platform::getString(outgoing.front(), "Next");
    InboxCall call = inbox.track(
        InboxCalls::Send(PartnerInbox::Current(), room, Session::PartnerID, "Next", outgoing.front()),
        "turn");
    // The call can end after this object is gone; the expired guard then keeps the callback from
    // touching it.
    std::weak_ptr<int> guard = alive;
    call.then([this, guard, code](const InboxResult& result) {
        if (!guard.expired()) turnEnded(code, result);
    });
}

void PartnerTurns::turnEnded(const std::string& code, const InboxResult& result) {
    // Cleared before the switch, because sendFirst() sets it again for the next turn and a later
    // reset would wipe that out.
    turnInFlight = false;
    switch (result.outcome) {
        case InboxResult::Outcome::Answered:
            // Stored: the next turn follows at once.
            outgoing.pop_front();
            sendFirst();
            break;
        case InboxResult::Outcome::Failed:
            if (result.mayHaveBeenCarriedOut) {
                platform::log("Dialogue: the turn \"" + code +
                              "\" may have reached the server; it is not sent again");
                outgoing.pop_front();
                sendFirst();
            } else {
                // Nothing is popped here, so the same turn is still at the front when onDue or the
                // next announce() sends again.
                platform::log("Dialogue: the turn \"" + code +
                              "\" did not reach the server; it is sent again");
            }
            break;
        case InboxResult::Outcome::GivenUp:
            // Unanswered, the turn may have been stored: it is not sent again, and the next
            // one waits for the next check time.
            outgoing.pop_front();
            break;
        case InboxResult::Outcome::Pending:
            break;
    }
}

// Gives out the partner's row codes oldest first, each one once, and nullopt when none is waiting.
std::optional<std::string> PartnerTurns::takeNext() {
    if (queued.empty()) return std::nullopt;
    std::string code = std::move(queued.front());
    queued.pop_front();
    return code;
}

platform::Routine PartnerTurns::CheckInbox(platform::Json reply) {
    if (!platform::getBool(reply, "success")) co_return;
    auto content = reply.find("content");
    if (content == reply.end() || !content->is_object()) co_return;
    // The reply is kept by this routine's frame, so the member list stays valid while the
    // handling waits for a send to finish.
    for (auto it = content->begin(); it != content->end(); ++it) {
        while (inbox.Busy()) co_await platform::nextFrame();
        const std::string& id = it.key();
        // A later reply can still hold messages from an earlier one; without this test their turns
        // would be queued twice.
        if (!inbox.firstSight(id)) continue;
        const platform::Json& message = it.value();
        // While selfId is empty no message is accepted, not even one whose recipient is empty as
        // well.
        if (platform::getString(message, "command") == "Next" &&
            platform::getString(message, "recipient_id") == selfId && !selfId.empty()) {
            // Any player of the room may address this one; only the partner's turns count.
            const std::string sender = platform::getString(message, "sender_id");
            if (sender != Session::PartnerID) {
                platform::log("Dialogue: inbox message " + id + " is not from the partner; passed over");
                continue;
            }
            auto data = message.find("content");
            // A message without content is passed on as an empty object, which OnGetNextSpeech()
            // logs and drops.
            OnGetNextSpeech(id, data != message.end() ? *data : platform::Json::object());
        }
    }
}

void PartnerTurns::OnGetNextSpeech(const std::string& messageId, const platform::Json& data) {
    auto next = data.is_object() ? data.find("Next") : data.end();
    if (!data.is_object() || next == data.end() || !next->is_string()) {
        platform::log("Dialogue: inbox message " + messageId + " carries no row to play");
        return;
    }
    std::string code = next->get<std::string>();
    platform::log("SC: " + code);
    queued.push_back(std::move(code));
    // Called after the push, so a listener that calls takeNext() at once finds the code.
    if (onArrived) onArrived();
}

}  // namespace Brightfield
