#pragma once
// Routines: C++20 coroutines stepped once per frame by the engine.
//
//   platform::Routine Splash::playSplash() {
//       co_await platform::seconds(splashTime);          // scaled game time
//       co_await platform::until([] { return NakamaService::IsConnected(); });
//       ChangeScene(Scenes::Language);
//   }
//   ShowTapHand = startRoutine(showTapHand(2.0f));       // Component::startRoutine
//
// A started routine runs at once up to its first co_await. Awaiters: nextFrame(),
// frames(n), seconds(s), secondsRealtime(s), endOfFrame(), until(pred), and another
// Routine (runs it to its end inside this one). A routine belongs to the component that
// started it and is destroyed with it; stopping a routine destroys its frame (a routine that
// stops itself runs on to its next co_await, then ends).
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>

#include "platform/core/object.h"

namespace platform {

class Routine {
public:
    struct promise_type {
        std::coroutine_handle<> continuation;  // the routine awaiting this one
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto next = h.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool valid() const { return bool(h_); }
    bool done() const { return !h_ || h_.done(); }
    Handle handle() const { return h_; }

    // co_await another routine: it runs inside this one until it ends.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
            child.promise().continuation = parent;
            return child;
        }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const& noexcept { return {h_}; }
    Awaiter operator co_await() const&& noexcept { return {h_}; }

private:
    Handle h_;
};

// A started routine. Empty (false) once it has ended or been stopped.
struct RoutineHandle {
    uint64_t id = 0;
    bool running() const;
    explicit operator bool() const { return running(); }
    void reset() { id = 0; }
};

// ---- awaiters ----
struct WaitAwaiter {
    enum class Kind { NextFrame, Frames, Seconds, Realtime, EndOfFrame, Until };
    Kind kind;
    double amount = 0;
    std::function<bool()> predicate;
    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};

WaitAwaiter nextFrame();
WaitAwaiter frames(int count);                       // count frames (at least one)
WaitAwaiter seconds(double s);                       // scaled game time (at least one frame)
WaitAwaiter secondsRealtime(double s);               // unscaled time (at least one frame)
WaitAwaiter endOfFrame();                            // after this frame has been drawn
WaitAwaiter until(std::function<bool()> predicate);  // checked once per frame

// Routines not owned by a component (engine services, the driver, tests): owner 0.
RoutineHandle startRoutine(Routine routine, ObjectId owner = 0);
void stopRoutine(RoutineHandle& handle);
void stopRoutinesOf(ObjectId owner);

// Engine: the two places where routines resume.
void resumeRoutines();            // after Update
void resumeEndOfFrameRoutines();  // after render
size_t routineCount();
void stopAllRoutinesForTests();

}  // namespace platform
