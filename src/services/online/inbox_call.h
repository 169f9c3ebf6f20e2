#pragma once
// InboxCall: one partner-inbox call that has been started, and how it ended. A routine waits
// for it with `InboxResult result = co_await call;` (an engine `until` wait: the routine
// resumes in the frame after the call ended); code that must act at the very moment the call
// ends registers `then(...)` instead. A call ends once: the first of answer, fail or give up
// wins and later ones are passed over, so a reply that comes after the call was given up
// changes nothing. Copies share the one call; a dropped call changes nothing (the request
// goes on, its result is kept for nobody).
//
// The starters below make the calls the screens use: on the game-server client
// (NakamaService) and on the dialogue's view of it (PartnerInbox). Every completion runs on
// the main thread: the client's replies and failures are handed over in its frame update.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/routine.h"
#include "platform/io/json.h"

namespace Brightfield {

class PartnerInbox;

struct InboxResult {
    enum class Outcome {
        Pending,   // not ended yet
        Answered,  // the server replied; `reply` holds its payload (a JSON object)
        Failed,    // the client reported a failure
        GivenUp,   // no end came in time: the caller stopped waiting
    };
    Outcome outcome = Outcome::Pending;
    platform::Json reply;
    // Failed or GivenUp: the server may have carried the call out all the same.
    bool mayHaveBeenCarriedOut = false;

    bool answered() const { return outcome == Outcome::Answered; }
    explicit operator bool() const { return answered(); }
};

class InboxCall {
    struct State;

public:
    using Listener = std::function<void(const InboxResult&)>;

    InboxCall();

    bool done() const;
    const InboxResult& result() const;

    // The ends of the call; each does nothing when the call has already ended.
    void answer(const platform::Json& reply) const;
    void fail(bool mayHaveBeenCarriedOut) const;
    void giveUp() const;  // counted as possibly carried out: the request may still land

    // Runs `listener` when the call ends (at once when it already has), in registration order.
    void then(Listener listener) const;

    // `co_await call` waits until the call has ended and gives its result.
    struct Awaiter : platform::WaitAwaiter {
        std::shared_ptr<const State> call;
        InboxResult await_resume() const;
    };
    Awaiter operator co_await() const;

private:
    struct State {
        InboxResult result;
        std::vector<Listener> listeners;
    };
    void end(InboxResult result) const;
    std::shared_ptr<State> state_;
};

// The partner-inbox calls of the game-server client, as calls to wait for. Each goes through
// NakamaService (its managed session, its time-out) and always ends: answered or failed.
namespace InboxCalls {

// "send_hub_inbox": stores {command, content: data} for `recipientId` in the room.
InboxCall Send(const std::string& roomName, const std::string& recipientId, const std::string& command,
               const platform::Json& data);
// "retrieve_hub_inbox": the room's messages for this player.
InboxCall Load(const std::string& roomName);
// "delete_hub_inbox": removes the listed messages of the room.
InboxCall Delete(const std::string& roomName, const std::vector<std::string>& messageIds);

// The same calls through the dialogue's view of the client. A load through it never reports
// a failure (PartnerInbox promises none): only an answer or a give-up ends it.
InboxCall Send(PartnerInbox& inbox, const std::string& roomName, const std::string& recipientId,
               const std::string& command, const platform::Json& data);
InboxCall Load(PartnerInbox& inbox, const std::string& roomName);

}  // namespace InboxCalls

}  // namespace Brightfield
