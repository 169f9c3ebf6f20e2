/*
 * Runs one screen's inbox traffic on a frame clock. Each tracked call gets a serial and an end
 * listener, which takes it out of the in-flight list and then reports to the owner. update()
 * either ages the calls in flight or, when nothing is busy, counts down to the next poll, which is
 * tracked like any other call. The state sits in Shared, which listeners and holds reach through
 * weak pointers, so neither keeps a destroyed session's state alive.
 */
#include "services/online/inbox_session.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>

namespace Brightfield {

// The part of the session that the ends of its calls reach: it outlives the session while a
// call is in flight, and `owner` is cleared when the session goes.
struct InboxSession::Shared {
    struct InFlight {
        uint64_t serial = 0;
        InboxCall call;
        float age = 0;  // seconds in flight
    };
    InboxSession* owner = nullptr;
    std::vector<InFlight> inFlight;
    uint64_t lastSerial = 0;
    uint64_t pollSerial = 0;  // the poll in flight, 0 when none
    int holds = 0;
    float untilPoll = 0;
    std::vector<std::string> seen;
    std::unordered_set<std::string> seenSet;
};

InboxSession::Hold& InboxSession::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        release();
        session_ = std::move(other.session_);
        other.session_.reset();
    }
    return *this;
}

InboxSession::Hold::~Hold() { release(); }

void InboxSession::Hold::release() {
    // A hold may outlive its session: the lock then fails and nothing is counted. The reset makes
    // a second release() harmless, so the count drops once per hold.
    if (auto session = session_.lock()) --session->holds;
    session_.reset();
}

InboxSession::InboxSession() : shared_(std::make_shared<Shared>()) { shared_->owner = this; }

InboxSession::~InboxSession() { shared_->owner = nullptr; }

bool InboxSession::Busy() const { return !shared_->inFlight.empty() || shared_->holds > 0; }

bool InboxSession::Polling() const { return shared_->pollSerial != 0; }

InboxSession::Hold InboxSession::hold() {
    ++shared_->holds;
    return Hold(shared_);
}

InboxCall InboxSession::track(InboxCall call, std::string what) {
    const uint64_t serial = ++shared_->lastSerial;
    // Listed before then() is called: a call that has already ended runs the listener at once, and
    // an entry added afterwards would never be removed and would keep the session busy.
    shared_->inFlight.push_back({serial, call, 0});
    std::weak_ptr<Shared> weak = shared_;
    call.then([weak, serial, what = std::move(what)](const InboxResult& result) {
        auto shared = weak.lock();
        if (!shared) return;
        // Removed before the callbacks run, so Busy() and Polling() no longer count this call when
        // the owner reacts to it.
        std::erase_if(shared->inFlight, [serial](const auto& c) { return c.serial == serial; });
        const bool poll = shared->pollSerial == serial;
        if (poll) shared->pollSerial = 0;
        InboxSession* session = shared->owner;
        // The lock can succeed after the session is destroyed, while update() holds its own copy;
        // the null owner stops the callbacks then.
        if (!session) return;
        if (!result.answered()) {
            if (session->onFailed) session->onFailed({what, result});
        } else if (poll && session->onPolled) {
            session->onPolled(result.reply);
        }
    });
    return call;
}

void InboxSession::update(float dt, bool mayPoll) {
    // Keeps the state alive if a callback destroys the session during this step.
    std::shared_ptr<Shared> shared = shared_;
    if (Busy()) {
        if (giveUpAfter <= 0) return;
        // Collected first, because giveUp() runs the listener that erases from inFlight and would
        // invalidate the loop above.
        std::vector<InboxCall> overdue;
        for (auto& c : shared->inFlight) {
            c.age += dt;
            if (c.age >= giveUpAfter) overdue.push_back(c.call);
        }
        for (const auto& call : overdue) call.giveUp();
        return;
    }
    if (!mayPoll) return;
    shared->untilPoll -= dt;
    if (shared->untilPoll > 0) return;
    // Reset before onDue is asked, so a moment the owner uses also costs a full period. With 0.01
    // left and a dt of 0.03 the clock restarts at pollPeriod; the overshoot is not carried over.
    shared->untilPoll = pollPeriod;
    if (onDue && onDue()) return;
    if (!startPoll) return;
    InboxCall call = startPoll();
    // Marked as the poll before it is tracked, in case it has already ended.
    shared->pollSerial = shared->lastSerial + 1;
    track(std::move(call), "poll");
}

// The set answers the lookup and the vector keeps the order, so both must change together. A
// forgotten id that is seen again goes to the end.
bool InboxSession::firstSight(const std::string& id) {
    if (!shared_->seenSet.insert(id).second) return false;
    shared_->seen.push_back(id);
    return true;
}

void InboxSession::forget(const std::string& id) {
    if (shared_->seenSet.erase(id) == 0) return;
    std::erase(shared_->seen, id);
}

const std::vector<std::string>& InboxSession::Seen() const { return shared_->seen; }

}  // namespace Brightfield
