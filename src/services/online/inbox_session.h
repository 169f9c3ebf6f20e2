#pragma once
// InboxSession: the partner-inbox traffic of one screen visit (the lobby, the dialogue). It
// keeps the poll clock, knows which of its calls are in flight, remembers the messages the
// screen has already seen, gives up calls that never end, and reports every failed call.
//
// The contract:
// - The owner calls update(dt) once per frame from its screen update. Everything the session
//   calls back runs on the main thread from the frame loop: from update() (the polls it
//   starts, its give-ups) or from the client's frame update (a call's answer or failure).
// - Polls: while `mayPoll` and no call of the session is in flight, the poll clock counts
//   down; when it reaches zero it is set to `pollPeriod` again and the session asks `onDue`
//   first: an owner that uses the moment for a call of its own (the dialogue sends a turn
//   that did not reach the server) returns true and no poll goes out. Otherwise `startPoll`
//   makes the retrieve call and its answer goes to `onPolled`. The clock starts at zero: the
//   first free frame polls. A poll never starts while another call of the session is in
//   flight, so there is never more than one retrieve out, and no retrieve overlaps a send
//   or a deletion the screen is waiting for. (A call the screen makes while a poll is out
//   is not held back: a player's move does not wait for a check.)
// - track(call) counts the screen's own calls as in flight until they end; hold() counts a
//   whole handshake step of several calls, so nothing polls between its calls.
// - Give-up: with `giveUpAfter` > 0 a tracked call that has not ended after that many
//   seconds is ended as given up (InboxCall::giveUp), so its waiters go on and a late reply
//   is passed over. With 0 nothing is given up: the client's own time-out ends every call.
// - Failure reports: `onFailed` hears of every tracked call that ended failed or given up,
//   with the name it was tracked under, as the call ends (before the listeners registered
//   on the call after track()). An answered poll goes to `onPolled` the same way.
// - Seen messages: firstSight(id) is true once per id for the visit; forget(id) lets a
//   message be handled again at a later poll.
// - The session may be destroyed with calls in flight: their ends are then passed over.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/io/json.h"
#include "services/online/inbox_call.h"

namespace Brightfield {

class InboxSession {
    struct Shared;

public:
    struct Failure {
        std::string what;  // the name given to track()
        InboxResult result;
    };

    // Counts as a call in flight while it lives (see hold()).
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&&) noexcept = default;
        Hold& operator=(Hold&& other) noexcept;
        ~Hold();
        void release();

    private:
        friend class InboxSession;
        explicit Hold(std::weak_ptr<Shared> session) : session_(std::move(session)) {}
        std::weak_ptr<Shared> session_;
    };

    InboxSession();
    ~InboxSession();
    InboxSession(const InboxSession&) = delete;
    InboxSession& operator=(const InboxSession&) = delete;

    // Seconds of idle time between polls.
    float pollPeriod = 5.0f;
    // Seconds after which a call still in flight is given up (0: never).
    float giveUpAfter = 0.0f;

    // Starts a retrieve for a poll.
    std::function<InboxCall()> startPoll;
    // The reply of a poll that was answered (its "success" not yet looked at).
    std::function<void(const platform::Json& reply)> onPolled;
    // The poll clock ran out with nothing in flight: true when the owner made a call instead.
    std::function<bool()> onDue;
    // A tracked call failed or was given up.
    std::function<void(const Failure& failure)> onFailed;

    // The frame step: gives up overdue calls; counts the poll clock down while `mayPoll` and
    // idle, and polls when it runs out.
    void update(float dt, bool mayPoll);

    // Counts `call` as in flight until it ends; `what` names it in failure reports.
    InboxCall track(InboxCall call, std::string what);
    // Counts as a call in flight until the hold is released or destroyed.
    Hold hold();
    // True while a tracked call or a hold is in flight.
    bool Busy() const;
    // True while a poll is in flight.
    bool Polling() const;

    // True the first time `id` is offered; it is remembered for the visit.
    bool firstSight(const std::string& id);
    void forget(const std::string& id);
    // Every id seen, in the order first seen.
    const std::vector<std::string>& Seen() const;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace Brightfield
