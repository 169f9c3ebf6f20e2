/*
 * Gives callback-style inbox requests one shared result that can be awaited or listened to. Each
 * starter creates a pending InboxCall and puts copies of it into the client's callbacks; whichever
 * callback runs first goes through end(), which stores the result and runs the listeners. The
 * copies share one State, so that state lives as long as a callback, a waiter or a caller still
 * holds it.
 */
#include "services/online/inbox_call.h"

#include <utility>

#include "services/online/nakama_service.h"
#include "services/online/partner_inbox.h"

namespace Brightfield {

InboxCall::InboxCall() : state_(std::make_shared<State>()) {}

bool InboxCall::done() const { return state_->result.outcome != InboxResult::Outcome::Pending; }

const InboxResult& InboxCall::result() const { return state_->result; }

// The single way out of Pending. The result is stored before any listener runs, so a listener that
// calls then() on the same call finds it done and is answered at once instead of being queued on a
// list nobody runs again.
void InboxCall::end(InboxResult result) const {
    if (done()) return;
    state_->result = std::move(result);
    // A listener may register further listeners or end other calls: run a detached list.
    auto listeners = std::move(state_->listeners);
    state_->listeners.clear();
    for (auto& listener : listeners)
        if (listener) listener(state_->result);
}

void InboxCall::answer(const platform::Json& reply) const {
    InboxResult result;
    result.outcome = InboxResult::Outcome::Answered;
    result.reply = reply;
    end(std::move(result));
}

void InboxCall::fail(bool mayHaveBeenCarriedOut) const {
    InboxResult result;
    result.outcome = InboxResult::Outcome::Failed;
    result.mayHaveBeenCarriedOut = mayHaveBeenCarriedOut;
    end(std::move(result));
}

void InboxCall::giveUp() const {
    InboxResult result;
    result.outcome = InboxResult::Outcome::GivenUp;
    result.mayHaveBeenCarriedOut = true;
    end(std::move(result));
}

// An empty listener is accepted and skipped when its turn comes.
void InboxCall::then(Listener listener) const {
    if (done()) {
        if (listener) listener(state_->result);
        return;
    }
    state_->listeners.push_back(std::move(listener));
}

InboxCall::Awaiter InboxCall::operator co_await() const {
    // The wait holds the State itself, so awaiting a temporary, as in co_await
    // InboxCalls::Load(room), stays valid after that InboxCall is gone.
    std::shared_ptr<const State> call = state_;
    return Awaiter{platform::until([call] { return call->result.outcome != InboxResult::Outcome::Pending; }),
                   call};
}

// Returns a copy, which leaves the shared result intact for other waiters and listeners.
InboxResult InboxCall::Awaiter::await_resume() const { return call->result; }

namespace InboxCalls {

namespace {

NakamaService::InboxCallback answering(const InboxCall& call) {
    return [call](const platform::Json& reply) { call.answer(reply); };
}

}  // namespace

InboxCall Send(const std::string& roomName, const std::string& recipientId, const std::string& command,
               const platform::Json& data) {
    InboxCall call;
    NakamaService::SendInbox(roomName, recipientId, command, data, answering(call),
                             NakamaService::CallFailedCallback(
                                 [call](bool mayHaveBeenCarriedOut) { call.fail(mayHaveBeenCarriedOut); }));
    return call;
}

InboxCall Load(const std::string& roomName) {
    InboxCall call;
    // The failure callback carries no flag here; false fits because a load asks for messages and
    // stores none.
    NakamaService::LoadInbox(roomName, answering(call), [call] { call.fail(false); });
    return call;
}

InboxCall Delete(const std::string& roomName, const std::vector<std::string>& messageIds) {
    InboxCall call;
    NakamaService::DeleteInbox(roomName, messageIds, answering(call), [call] { call.fail(false); });
    return call;
}

InboxCall Send(PartnerInbox& inbox, const std::string& roomName, const std::string& recipientId,
               const std::string& command, const platform::Json& data) {
    InboxCall call;
    inbox.SendInbox(
        roomName, recipientId, command, data, [call](const platform::Json& reply) { call.answer(reply); },
        [call](bool mayHaveBeenStored) { call.fail(mayHaveBeenStored); });
    return call;
}

InboxCall Load(PartnerInbox& inbox, const std::string& roomName) {
    InboxCall call;
    // Without a failure callback the call stays Pending until a reply comes or someone calls
    // giveUp(), for instance an InboxSession whose giveUpAfter is above 0.
    inbox.LoadInbox(roomName, [call](const platform::Json& reply) { call.answer(reply); });
    return call;
}

}  // namespace InboxCalls

}  // namespace Brightfield
