/*
 * Runs coroutines from a table of entries keyed by id. startRoutine() steps a new entry at once; a
 * co_await then notes in the current entry which coroutine to resume and what it waits for, and
 * the two resume passes step the entries whose wait is over. step() sets the current entry around
 * a resume, which await_suspend() depends on. An entry owns its root Routine, so erasing it
 * destroys the coroutine frame; a running entry is therefore only flagged, and step() erases it
 * afterwards.
 */
#include "platform/core/routine.h"

#include <map>
#include <memory>
#include <vector>

#include "platform/base/log.h"
#include "platform/core/time.h"

namespace platform {
namespace {

struct Entry {
    uint64_t id = 0;
    ObjectId owner = 0;
    Routine root;
    std::coroutine_handle<> resume;  // innermost suspended coroutine of the chain
    WaitAwaiter::Kind kind = WaitAwaiter::Kind::NextFrame;
    int64_t frame = 0;  // frameCount when it suspended
    double target = 0;  // frame count or time to reach
    std::function<bool()> predicate;
    bool running = false;
    bool stopRequested = false;
};

struct Scheduler {
    uint64_t next = 1;
    std::map<uint64_t, std::unique_ptr<Entry>> entries;  // ordered by start
    Entry* current = nullptr;
};
Scheduler& sched() {
    static Scheduler s;
    return s;
}

// Resumes one entry; removes it when it ended or was stopped while it ran.
void step(uint64_t id) {
    auto& s = sched();
    auto it = s.entries.find(id);
    if (it == s.entries.end()) return;
    Entry* e = it->second.get();
    // A running routine may start another, which enters step() again. Restoring the outer entry
    // lets the first routine's next co_await land in its own entry.
    Entry* outer = s.current;
    s.current = e;
    e->running = true;
    e->resume.resume();
    e->running = false;
    s.current = outer;
    // The table may have changed while the routine ran, so the old iterator is not reused.
    it = s.entries.find(id);
    if (it != s.entries.end() && (e->root.done() || e->stopRequested)) s.entries.erase(it);
}

bool ready(const Entry& e, bool endOfFramePass) {
    using K = WaitAwaiter::Kind;
    int64_t frame = Time::frameCount();
    if (endOfFramePass) return e.kind == K::EndOfFrame;
    switch (e.kind) {
        case K::NextFrame:
            return frame > e.frame;
        case K::Frames:
            return frame >= e.target;
        case K::Seconds:
            // The frame test makes even seconds(0) wait for a later frame; the small slack keeps
            // rounding from costing one more.
            return frame > e.frame && Time::time() + 1e-7 >= e.target;
        case K::Realtime:
            return frame > e.frame && Time::realtimeSinceStartup() + 1e-7 >= e.target;
        case K::Until:
            return frame > e.frame && e.predicate && e.predicate();
        case K::EndOfFrame:
            return false;
    }
    return false;
}

void resumePass(bool endOfFrame) {
    auto& s = sched();
    // Stepping can add or erase entries, so the ids are copied first. Routines started during the
    // pass are not in the list, and erased ones are skipped.
    std::vector<uint64_t> ids;
    ids.reserve(s.entries.size());
    for (auto& [id, e] : s.entries) ids.push_back(id);
    for (uint64_t id : ids) {
        auto it = s.entries.find(id);
        if (it == s.entries.end() || it->second->running) continue;
        if (ready(*it->second, endOfFrame)) step(id);
    }
}

}  // namespace

// The exception stops here and the routine counts as done, so a routine that awaited it carries
// on.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& ex) {
        log(std::string("Routine failed: ") + ex.what());
    } catch (...) {
        log("Routine failed with an unknown exception");
    }
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = o.h_;
        o.h_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (h_) h_.destroy();
}

bool RoutineHandle::running() const {
    auto& s = sched();
    auto it = s.entries.find(id);
    return it != s.entries.end() && !it->second->stopRequested;
}

bool WaitAwaiter::await_ready() const {
    // A condition that already holds lets the routine go on without suspending, in the same frame.
    if (kind == Kind::Until) return predicate && predicate();
    return false;
}

void WaitAwaiter::await_suspend(std::coroutine_handle<> h) const {
    Entry* e = sched().current;
    if (!e) {
        log("Routine awaited outside the routine scheduler; it will not resume");
        return;
    }
    // h may be a child of the root routine; when it ends, FinalAwaiter passes control back to its
    // parent.
    e->resume = h;
    e->kind = kind;
    e->frame = Time::frameCount();
    e->predicate = nullptr;
    switch (kind) {
        case Kind::Frames:
            e->target = static_cast<double>(e->frame) + amount;
            break;
        case Kind::Seconds:
            e->target = Time::time() + amount;
            break;
        case Kind::Realtime:
            e->target = Time::realtimeSinceStartup() + amount;
            break;
        case Kind::Until:
            e->predicate = predicate;
            break;
        case Kind::EndOfFrame:
            break;
        case Kind::NextFrame:
            break;
    }
}

WaitAwaiter nextFrame() { return {WaitAwaiter::Kind::NextFrame, 0, nullptr}; }
WaitAwaiter frames(int count) {
    return {WaitAwaiter::Kind::Frames, static_cast<double>(count < 1 ? 1 : count), nullptr};
}
WaitAwaiter seconds(double s) { return {WaitAwaiter::Kind::Seconds, s, nullptr}; }
WaitAwaiter secondsRealtime(double s) { return {WaitAwaiter::Kind::Realtime, s, nullptr}; }
WaitAwaiter endOfFrame() { return {WaitAwaiter::Kind::EndOfFrame, 0, nullptr}; }
WaitAwaiter until(std::function<bool()> predicate) {
    return {WaitAwaiter::Kind::Until, 0, std::move(predicate)};
}

RoutineHandle startRoutine(Routine routine, ObjectId owner) {
    if (!routine.valid() || routine.done()) return {};
    auto& s = sched();
    auto e = std::make_unique<Entry>();
    e->id = s.next++;
    e->owner = owner;
    // Taken before the move below, which leaves routine empty.
    e->resume = routine.handle();
    e->root = std::move(routine);
    uint64_t id = e->id;
    s.entries.emplace(id, std::move(e));
    step(id);
    // A routine that ended without waiting has already been erased by step(), so its handle is
    // empty.
    return RoutineHandle{s.entries.count(id) ? id : 0};
}

void stopRoutine(RoutineHandle& handle) {
    auto& s = sched();
    auto it = s.entries.find(handle.id);
    handle.id = 0;
    if (it == s.entries.end()) return;
    if (it->second->running) it->second->stopRequested = true;  // ends when it next suspends
    else s.entries.erase(it);
}

void stopRoutinesOf(ObjectId owner) {
    // 0 marks routines without an owner, which would otherwise be stopped together.
    if (owner == 0) return;
    auto& s = sched();
    for (auto it = s.entries.begin(); it != s.entries.end();) {
        if (it->second->owner != owner) {
            ++it;
        } else if (it->second->running) {
            it->second->stopRequested = true;
            ++it;
        } else {
            it = s.entries.erase(it);
        }
    }
}

void resumeRoutines() { resumePass(false); }
void resumeEndOfFrameRoutines() { resumePass(true); }
size_t routineCount() { return sched().entries.size(); }

void stopAllRoutinesForTests() {
    auto& s = sched();
    for (auto it = s.entries.begin(); it != s.entries.end();) {
        if (it->second->running) {
            it->second->stopRequested = true;
            ++it;
        } else {
            it = s.entries.erase(it);
        }
    }
}

}  // namespace platform
