// Partner play in the dialogue: rows of the local player's role are announced to the partner
// with a "Next" trigger; the inbox is checked every `checkFrequency` seconds and the partner's
// triggers are queued in `nextPackage`, which the tap step consumes.
#include <algorithm>

#include "model/session.h"
#include "screens/common/widgets.h"
#include "platform/base/log.h"
#include "platform/core/time.h"
#include "screens/story/dialogue_screen.h"
#include "services/online/partner_inbox.h"

namespace Brightfield {

using platform::Ref;

void DialogueScreen::announce(const ScenarioData& row, Speakers rowSpeaker) {
    if (!Session::IsMultiplayer || row.type == "Question" || rowSpeaker == Speakers::None ||
        rowSpeaker != Session::ActiveRole)
        return;
    platform::Json data = platform::Json::object();
    data["Next"] = row.stringcode;
    outgoingTriggers.push_back(std::move(data));
    if (!triggerInFlight) sendTrigger();
}

void DialogueScreen::sendTrigger() {
    if (outgoingTriggers.empty()) return;
    triggerInFlight = true;
    const uint64_t serial = ++triggerSerial;
    isBusy = true;
    busyTime = 0;
    platform::log("[Nakama] Send next trigger! ");
    Ref<DialogueScreen> self(this);
    // Turns go out one at a time, in the order they were played: each after the one before
    // it was stored (or given up).
    auto done = [self, serial](bool sendNext) {
        if (!self || serial != self->triggerSerial) return false;
        self->triggerInFlight = false;
        self->isBusy = false;
        if (sendNext) {
            if (!self->outgoingTriggers.empty()) self->outgoingTriggers.pop_front();
            self->sendTrigger();
        }
        return true;
    };
    const std::string code = platform::getString(outgoingTriggers.front(), "Next");
    PartnerInbox::Current().SendInbox(
        scenario->name, Session::PartnerID, "Next", outgoingTriggers.front(),
        [done](const platform::Json&) { done(true); },
        [done, code](bool mayHaveBeenStored) {
            // The partner waits for this turn: one the server certainly did not store goes out
            // again before the next check; one it may have stored is not sent twice.
            if (mayHaveBeenStored) {
                platform::log("Dialogue: the turn \"" + code +
                              "\" may have reached the server; it is not sent again");
                done(true);
            } else if (done(false)) {
                platform::log("Dialogue: the turn \"" + code +
                              "\" did not reach the server; it is sent again");
            }
        });
}

void DialogueScreen::checkInboxTimer() {
    PartnerInbox& inbox = PartnerInbox::Current();
    if (isBusy) {
        // A failed call never completes: after a while the flag is given up, so the
        // checks (and the handling of a reply waiting for a send) go on.
        busyTime += platform::Time::deltaTime();
        if (busyTime >= inboxTimeout) {
            platform::log("Dialogue: no answer from the partner inbox, checking again");
            isBusy = false;
            busyTime = 0;
            if (triggerInFlight) {
                // Unanswered, the turn may have been stored: it is not sent again, and a late
                // answer is passed over.
                triggerInFlight = false;
                ++triggerSerial;
                outgoingTriggers.pop_front();
            }
        }
        return;
    }
    if (!inbox.IsConnected()) return;
    currentTime -= platform::Time::deltaTime();
    if (currentTime > 0) return;
    currentTime = checkFrequency;
    if (!outgoingTriggers.empty()) {
        sendTrigger();
        return;
    }
    isBusy = true;
    busyTime = 0;
    Ref<DialogueScreen> self(this);
    inbox.LoadInbox(inbox.RoomName(), [self](const platform::Json& reply) {
        if (self) self->OnInboxLoaded(reply);
    });
}

void DialogueScreen::OnInboxLoaded(const platform::Json& reply) {
    isBusy = false;
    startRoutine(CheckInbox(reply));
}

platform::Routine DialogueScreen::CheckInbox(platform::Json reply) {
    if (!platform::getBool(reply, "success")) co_return;
    auto content = reply.find("content");
    if (content == reply.end() || !content->is_object()) co_return;
    // The reply is kept by this routine's frame, so the member list stays valid while the
    // handling waits for a send to finish.
    for (auto it = content->begin(); it != content->end(); ++it) {
        while (isBusy) co_await platform::nextFrame();
        const std::string& id = it.key();
        if (std::find(messageIds.begin(), messageIds.end(), id) != messageIds.end()) continue;
        messageIds.push_back(id);
        const platform::Json& message = it.value();
        if (platform::getString(message, "command") == "Next" &&
            platform::getString(message, "recipient_id") == selfId && !selfId.empty()) {
            // Any player of the room may address this one; only the partner's turns count.
            const std::string sender = platform::getString(message, "sender_id");
            if (sender != Session::PartnerID) {
                platform::log("Dialogue: inbox message " + id + " is not from the partner; passed over");
                continue;
            }
            auto data = message.find("content");
            OnGetNextSpeech(id, data != message.end() ? *data : platform::Json::object());
        }
    }
}

void DialogueScreen::OnGetNextSpeech(const std::string& messageId, const platform::Json& data) {
    auto next = data.is_object() ? data.find("Next") : data.end();
    if (!data.is_object() || next == data.end() || !next->is_string()) {
        platform::log("Dialogue: inbox message " + messageId + " carries no row to play");
        return;
    }
    std::string code = next->get<std::string>();
    platform::log("SC: " + code);
    nextPackage.push_back(std::move(code));
    if (loading) loading->Hide();
}

}  // namespace Brightfield
