/*
 * Checks when routines start, when each awaiter lets them go on, and how they end. A test gives a
 * routine to a component with startRoutine, advances the engine frame by frame, then reads the
 * events the routine recorded or a flag it set. In a test body frames(n) steps the engine; in a
 * routine, and in the awaiter table, the same name makes an awaiter. Stopping a routine does not
 * cut a running step short: the code up to its next co_await still runs.
 */
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/core/routine.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"

using namespace platform;

namespace {

struct Recorder : Component {
    std::vector<std::string> events;
    RoutineHandle other;
    bool destroyed = false;

    // The tag is taken by value and lives in the coroutine, so it outlasts the call. With tag a
    // and 3 steps begun in frame f it records a0@f, a1@f+1, a2@f+2, and aend on the third
    // resumption.
    Routine counting(std::string tag, int steps) {
        for (int i = 0; i < steps; ++i) {
            events.push_back(tag + std::to_string(i) + "@" + std::to_string(Time::frameCount()));
            co_await nextFrame();
        }
        events.push_back(tag + "end");
    }
    // Reads the handle only after its first await, so the caller must have set other before the
    // next frame.
    Routine stopper() {
        co_await nextFrame();
        stopRoutine(other);
        events.push_back("stopped other");
        co_await nextFrame();
        events.push_back("stopper end");
    }
    // Takes a pointer because the handle exists only once startRoutine has returned; the first
    // await gives the caller time to store it.
    Routine selfStopping(RoutineHandle* self) {
        co_await nextFrame();
        events.push_back("before");
        stopRoutine(*self);
        events.push_back("after stop, same step");
        co_await nextFrame();
        events.push_back("never");
    }
    Routine inner() {
        events.push_back("inner start");
        co_await frames(2);
        events.push_back("inner end");
    }
    Routine outer() {
        events.push_back("outer start");
        // The outer routine stays suspended until the inner one has ended, then goes on in that
        // same frame.
        co_await inner();
        events.push_back("outer after inner");
    }

protected:
    void onDestroy() override { destroyed = true; }
};

}  // namespace

class RoutineTest : public EngineTest {};

TEST_F(RoutineTest, StartsAtOnceAndResumesOncePerFrame) {
    auto& r = createObject("R").addComponent<Recorder>();
    int64_t f0 = Time::frameCount();
    r.startRoutine(r.counting("a", 3));
    ASSERT_EQ(r.events.size(), 1u);  // ran to its first co_await
    EXPECT_EQ(r.events[0], "a0@" + std::to_string(f0));
    frames(3);
    EXPECT_EQ(r.events, (std::vector<std::string>{"a0@" + std::to_string(f0), "a1@" + std::to_string(f0 + 1),
                                                  "a2@" + std::to_string(f0 + 2), "aend"}));
}

// Each awaiter: how many frames pass before the routine goes on (fixed step 1/60 s).
struct AwaitCase {
    const char* name;
    std::function<WaitAwaiter()> awaiter;
    int framesUntilResumed;
};

class AwaiterTable : public EngineTest, public ::testing::WithParamInterface<AwaitCase> {};

TEST_P(AwaiterTable, ResumesAfterTheExpectedFrames) {
    auto& holder = createObject("H").addComponent<Recorder>();
    bool done = false;
    auto make = GetParam().awaiter;
    // Has no captures: a lambda coroutine's captures stay in the closure, while parameters are
    // copied into the coroutine itself.
    auto body = [](WaitAwaiter w, bool* flag) -> Routine {
        co_await w;
        *flag = true;
    };
    // The awaiter is made here, so a case that counts from the current frame counts from the start
    // of the routine.
    holder.startRoutine(body(make(), &done));
    int n = 0;
    // An awaiter that is ready at once leaves n at 0; the bound turns one that is stuck into a
    // failed comparison, not a hang.
    while (!done && n < 1000) {
        frames(1);
        ++n;
    }
    EXPECT_EQ(n, GetParam().framesUntilResumed) << GetParam().name;
}

// At 60 frames a second, 0.5 s takes 30 frames and 0.25 s takes 15. Zero frames or seconds still
// give up one frame, while a condition already true gives up none.
INSTANTIATE_TEST_SUITE_P(
    Awaiters, AwaiterTable,
    ::testing::Values(AwaitCase{"nextFrame", [] { return nextFrame(); }, 1},
                      AwaitCase{"frames(3)", [] { return frames(3); }, 3},
                      AwaitCase{"frames(0) waits one", [] { return frames(0); }, 1},
                      AwaitCase{"seconds(0.5)", [] { return seconds(0.5); }, 30},
                      AwaitCase{"seconds(0) waits one", [] { return seconds(0); }, 1},
                      AwaitCase{"realtime(0.25)", [] { return secondsRealtime(0.25); }, 15},
                      AwaitCase{"endOfFrame", [] { return endOfFrame(); }, 1},
                      AwaitCase{"until(true) does not wait", [] { return until([] { return true; }); }, 0},
                      AwaitCase{"until(frame >= +5)",
                                [] {
                                    int64_t t = Time::frameCount() + 5;
                                    return until([t] { return Time::frameCount() >= t; });
                                },
                                5}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores here and wants each name once:
        // frames(3) becomes frames_3_.
        std::string n = info.param.name;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST_F(RoutineTest, SecondsFollowTheTimeScale) {
    auto& r = createObject("R").addComponent<Recorder>();
    bool done = false;
    auto body = [](bool* flag) -> Routine {
        co_await seconds(0.5);
        *flag = true;
    };
    // Each frame now counts 1/120 s, so half a second takes 60 frames: not done after 59, done
    // after one more.
    Time::setTimeScale(0.5f);
    r.startRoutine(body(&done));
    frames(59);
    EXPECT_FALSE(done);
    frames(1);
    EXPECT_TRUE(done);
    // The scale is global, so it is put back for whatever runs next; a failed EXPECT above still
    // reaches this line.
    Time::setTimeScale(1);
}

TEST_F(RoutineTest, EndOfFrameRunsAfterTheRoutinesOfTheSameFrame) {
    auto& r = createObject("R").addComponent<Recorder>();
    auto body = [](Recorder* rec) -> Routine {
        co_await nextFrame();
        rec->events.push_back("frame " + std::to_string(Time::frameCount()));
        co_await endOfFrame();
        rec->events.push_back("end of frame " + std::to_string(Time::frameCount()));
    };
    r.startRoutine(body(&r));
    frames(1);
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_EQ(r.events[0].substr(6), r.events[1].substr(13));
}

TEST_F(RoutineTest, StoppingAnotherRoutineFromInsideOneIsSafe) {
    auto& r = createObject("R").addComponent<Recorder>();
    // Started first, so it goes first in the frame: b1 is recorded before stopper stops it.
    r.other = r.startRoutine(r.counting("b", 100));
    r.startRoutine(r.stopper());
    frames(3);
    EXPECT_FALSE(r.other.running());
    EXPECT_EQ(r.events.back(), "stopper end");
    size_t bCount = std::count_if(r.events.begin(), r.events.end(), [](auto& e) { return e[0] == 'b'; });
    EXPECT_EQ(bCount, 2u);  // b0 at start, b1 on the first frame, then stopped
}

TEST_F(RoutineTest, ARoutineThatStopsItselfEndsAtItsNextAwait) {
    auto& r = createObject("R").addComponent<Recorder>();
    RoutineHandle self;
    self = r.startRoutine(r.selfStopping(&self));
    frames(3);
    EXPECT_EQ(r.events, (std::vector<std::string>{"before", "after stop, same step"}));
    EXPECT_EQ(routineCount(), 0u);
}

TEST_F(RoutineTest, AwaitingARoutineRunsItInside) {
    auto& r = createObject("R").addComponent<Recorder>();
    auto h = r.startRoutine(r.outer());
    EXPECT_EQ(r.events, (std::vector<std::string>{"outer start", "inner start"}));
    frames(2);
    EXPECT_EQ(r.events.back(), "outer after inner");
    EXPECT_FALSE(h.running());
}

TEST_F(RoutineTest, RoutinesDieWithTheirOwner) {
    auto& obj = createObject("R");
    auto& r = obj.addComponent<Recorder>();
    auto h = r.startRoutine(r.outer());  // suspended inside the inner routine
    Ref<Recorder> ref(r);
    destroy(obj);
    EXPECT_TRUE(ref);  // destruction waits for the end of the frame
    EXPECT_TRUE(h.running());
    frames(1);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(h.running());
    EXPECT_EQ(routineCount(), 0u);
}

TEST_F(RoutineTest, AnOwnerDestroyedFromItsOwnRoutineGoesAtTheEndOfTheFrame) {
    auto& obj = createObject("R");
    auto& r = obj.addComponent<Recorder>();
    Ref<GameObject> ref(obj);
    auto body = [](GameObject* o, Recorder* rec) -> Routine {
        co_await nextFrame();
        destroy(*o);
        // The recorder is still there to write to: destroy only marks the object, and the freeing
        // waits for the end of the frame. Past the next await the pointer would dangle, but the
        // routine is gone by then.
        rec->events.push_back("still running");
        co_await nextFrame();
        rec->events.push_back("never");
    };
    r.startRoutine(body(&obj, &r));
    frames(1);
    EXPECT_FALSE(ref);
    EXPECT_EQ(routineCount(), 0u);
}

#include "platform/core/await_request.h"

TEST_F(RoutineTest, AwaitRequestWaitsForTheTransfer) {
    auto& r = createObject("R").addComponent<Recorder>();
    auto body = [](Recorder* rec) -> Routine {
        HttpRequest req;
        req.url = "ftp://refused.example/";  // refused at once, delivered by the next poll
        HttpHandle h = Http::send(req, [](const HttpResponse&) {});
        co_await awaitRequest(h);
        rec->events.push_back("done");
    };
    r.startRoutine(body(&r));
    frames(3);
    EXPECT_EQ(r.events, (std::vector<std::string>{"done"}));
}
