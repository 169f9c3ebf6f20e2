/*
 * Runs tweens from one shared table. The factory functions wrap a target's property in a get and a
 * set function and pass them to custom, which stores the record and returns a Tween handle holding
 * just its id. Once per frame update moves each live record's clock on, and factorAt turns the
 * time into a factor that applyAt writes to the target. Killing a tween merely marks it; update
 * erases marked records after its pass, so records stay put while callbacks run.
 */
#include "platform/animation/tween.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/time.h"

namespace platform {

namespace ease {
float inSine(float t) { return 1 - std::cos(t * 3.14159265f / 2); }
float outSine(float t) { return std::sin(t * 3.14159265f / 2); }
float inOutSine(float t) { return -(std::cos(3.14159265f * t) - 1) / 2; }
float apply(Ease e, float t) {
    switch (e) {
        case Ease::Linear:
            return linear(t);
        case Ease::InQuad:
            return inQuad(t);
        case Ease::OutQuad:
            return outQuad(t);
        case Ease::InOutQuad:
            return inOutQuad(t);
        case Ease::InCubic:
            return inCubic(t);
        case Ease::OutCubic:
            return outCubic(t);
        case Ease::InOutCubic:
            return inOutCubic(t);
        case Ease::InBack:
            return inBack(t);
        case Ease::OutBack:
            return outBack(t);
        case Ease::InOutBack:
            return inOutBack(t);
        case Ease::InSine:
            return inSine(t);
        case Ease::OutSine:
            return outSine(t);
        case Ease::InOutSine:
            return inOutSine(t);
    }
    // Reached just for a value outside the enumerators, which then eases linearly.
    return t;
}
}  // namespace ease

namespace {

using tween::Value;

// The state of one tween. Absolute tweens use start and end, relative ones delta and applied; both
// kinds share the timing fields.
struct TweenData {
    ObjectId target = 0;
    std::function<Value()> get;
    std::function<void(Value)> set;
    bool relative = false;
    Value start{}, end{};  // absolute tweens
    Value delta{};         // relative tweens
    // False until the start is read at the first step or given by from().
    bool startKnown = false;
    float duration = 0, delay = 0;
    double elapsed = 0;
    int loops = 1;  // -1 endless
    LoopType loopType = LoopType::Restart;
    Ease easing = Ease::OutQuad;
    bool unscaled = false;
    std::function<void()> onComplete;
    Value applied{};  // relative: the total offset applied so far
    bool killed = false;
};

// Ids begin at 1, so a default Tween, whose id is 0, matches no record. They rise with each tween,
// so walking the map visits tweens in order of creation.
struct Manager {
    uint64_t next = 1;
    std::map<uint64_t, std::unique_ptr<TweenData>> tweens;
};
Manager& mgr() {
    static Manager m;
    return m;
}

// Treats a killed record as absent, which makes calls on an old handle do nothing.
TweenData* find(uint64_t id) {
    auto it = mgr().tweens.find(id);
    return it == mgr().tweens.end() || it->second->killed ? nullptr : it->second.get();
}

Value add(Value a, Value b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }
Value sub(Value a, Value b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}; }
Value mul(Value a, float s) { return {a[0] * s, a[1] * s, a[2] * s, a[3] * s}; }

// Progress of the whole tween at `elapsed` (after the delay): loop index and eased value.
// Returns the factor f so that the value is start + (end - start) * f (or offset delta * f).
float factorAt(const TweenData& t, double time, bool& finished) {
    finished = false;
    // Without a duration there is nothing to divide by, so the final factor is returned at once:
    // the loop count for Incremental, 0 for a Yoyo with an even count (it ends where it began),
    // else 1. An endless tween counts as one loop here and does not finish.
    if (t.duration <= 0) {
        finished = t.loops >= 0;
        int n = t.loops < 0 ? 1 : t.loops;
        return t.loopType == LoopType::Incremental          ? static_cast<float>(n)
               : t.loopType == LoopType::Yoyo && n % 2 == 0 ? 0.0f
                                                            : 1.0f;
    }
    // A hair of slack so that N frames of 1/N s end a one-second tween on frame N.
    double loopsDone = (time + 1e-5) / t.duration;
    // With a duration of 0.5, a time of 1.2 gives 2.4 loops: loop index 2 and progress 0.4.
    long long loop = static_cast<long long>(std::floor(loopsDone));
    float p = static_cast<float>(loopsDone - static_cast<double>(loop));
    // Past the end, the tween is held at the end of its last loop, so a long frame cannot
    // overshoot. Three Incremental loops end at 2 + 1 = 3, and two Yoyo loops end in loop 1 at
    // eased 0, back at the start.
    if (t.loops >= 0 && loop >= t.loops) {
        finished = true;
        loop = t.loops - 1;
        p = 1;
    }
    switch (t.loopType) {
        case LoopType::Restart:
            return ease::apply(t.easing, p);
        case LoopType::Yoyo:
            // Odd loops run the same curve backwards, so the way back retraces the way out.
            return loop % 2 == 0 ? ease::apply(t.easing, p) : ease::apply(t.easing, 1 - p);
        case LoopType::Incremental:
            // Whole loops already done are added: with linear easing, halfway through the third
            // loop the factor is 2.5, and a delta of -360 has then turned by -900.
            return static_cast<float>(loop) + ease::apply(t.easing, p);
    }
    return p;
}

void applyAt(TweenData& t, double time, bool& finished) {
    float f = factorAt(t, time, finished);
    // Adds just the change since the last step to whatever the target holds now, so several
    // relative tweens can share one property. With a delta of 10, going from factor 0.3 to 0.5
    // adds 5 - 3 = 2.
    if (t.relative) {
        Value want = mul(t.delta, f);
        t.set(add(t.get(), sub(want, t.applied)));
        t.applied = want;
    } else {
        // The start is read at the first step, not at creation, so a tween with a delay begins
        // from where the target is when the delay ends.
        if (!t.startKnown) {
            t.start = t.get();
            t.startKnown = true;
        }
        t.set(add(t.start, mul(sub(t.end, t.start), f)));
    }
}

Value v3(Vec3 v) { return {v.x, v.y, v.z, 0}; }
Vec3 toV3(Value v) { return {v[0], v[1], v[2]}; }

}  // namespace

// ---- Tween handle ----
Tween& Tween::ease(Ease e) {
    if (auto* t = find(id_)) t->easing = e;
    return *this;
}
Tween& Tween::loops(int count, LoopType type) {
    if (auto* t = find(id_)) {
        // Any negative count is stored as -1, endless.
        t->loops = count < 0 ? -1 : count;
        t->loopType = type;
    }
    return *this;
}
Tween& Tween::delay(float seconds) {
    if (auto* t = find(id_)) t->delay = seconds;
    return *this;
}
Tween& Tween::onComplete(std::function<void()> fn) {
    if (auto* t = find(id_)) t->onComplete = std::move(fn);
    return *this;
}
// Marking the start as known keeps the first step from reading it again. The fourth component
// keeps its current value, and with a delay the target waits at the given start.
Tween& Tween::from(Vec3 start) {
    if (auto* t = find(id_)) {
        Value cur = t->get();
        t->start = {start.x, start.y, start.z, cur[3]};
        t->startKnown = true;
        if (Object::find(t->target)) t->set(t->start);
    }
    return *this;
}
// Replaces the first component and keeps the others as they are now.
Tween& Tween::from(float start) {
    if (auto* t = find(id_)) {
        Value cur = t->get();
        cur[0] = start;
        t->start = cur;
        t->startKnown = true;
        if (Object::find(t->target)) t->set(t->start);
    }
    return *this;
}
Tween& Tween::unscaled() {
    if (auto* t = find(id_)) t->unscaled = true;
    return *this;
}
bool Tween::active() const {
    TweenData* t = find(id_);
    return t && Object::find(t->target);
}
void Tween::kill() {
    if (auto* t = find(id_)) t->killed = true;
}
// An endless tween has no end to jump to, so the call leaves it running. If the target is gone
// nothing is written, but onComplete still runs.
void Tween::complete() {
    TweenData* t = find(id_);
    if (!t || t->loops < 0) return;
    bool finished = false;
    if (Object::find(t->target)) applyAt(*t, static_cast<double>(t->duration) * t->loops, finished);
    t->killed = true;
    if (t->onComplete) {
        // The function is moved to a local before the call, because the callback may remove the
        // record that held it, for example through killAll.
        auto fn = std::move(t->onComplete);
        fn();
    }
}

namespace tween {

// Registers the tween without touching the target; the first write comes from update, from() or
// complete(). The target's id is what ties the tween's life to it.
Tween custom(const Object& target, std::function<Value()> get, std::function<void(Value)> set,
             Value endOrDelta, float duration, bool relative) {
    auto& m = mgr();
    auto t = std::make_unique<TweenData>();
    t->target = target.id();
    t->get = std::move(get);
    t->set = std::move(set);
    t->relative = relative;
    if (relative) t->delta = endOrDelta;
    else t->end = endOrDelta;
    t->duration = duration;
    uint64_t id = m.next++;
    m.tweens.emplace(id, std::move(t));
    return Tween(id);
}

Tween moveBy(GameObject& target, Vec3 worldDelta, float duration) {
    Ref<GameObject> ref(target);
    // The offset lives in canvas space; each step converts its change into the parent's space.
    auto offset = std::make_shared<Value>(Value{});
    return custom(
        target, [offset] { return *offset; },
        [ref, offset](Value v) {
            GameObject* o = ref.get();
            if (!o) return;
            // Converts the change, not the position: under a parent scaled by 2, a canvas change
            // of 10 becomes 5 locally. Adding it to anchoredPosition leaves room for other
            // movement of the same object.
            Vec2 worldChange{v[0] - (*offset)[0], v[1] - (*offset)[1]};
            Vec2 local = o->rect().parentMatrix().inverse().applyLinear(worldChange);
            o->rect().anchoredPosition += local;
            *offset = v;
        },
        v3(worldDelta), duration, true);
}

// Moves in x and y; the z of worldPosition is not used.
Tween move(GameObject& target, Vec3 worldPosition, float duration) {
    Ref<GameObject> ref(target);
    return custom(
        target,
        [ref] {
            Vec2 p = ref->rect().position();
            return Value{p.x, p.y, 0, 0};
        },
        [ref](Value v) {
            if (auto* o = ref.get()) o->rect().setPosition({v[0], v[1]});
        },
        v3(worldPosition), duration, false);
}

Tween localMove(GameObject& target, Vec3 localPosition, float duration) {
    Ref<GameObject> ref(target);
    return custom(
        target, [ref] { return v3(ref->rect().localPosition()); },
        [ref](Value v) {
            if (auto* o = ref.get()) o->rect().setLocalPosition(toV3(v));
        },
        v3(localPosition), duration, false);
}

Tween localMoveX(GameObject& target, float x, float duration) {
    Ref<GameObject> ref(target);
    return custom(
        target,
        [ref] {
            return Value{ref->rect().localPosition().x, 0, 0, 0};
        },
        [ref](Value v) {
            if (auto* o = ref.get()) {
                // The other axes are read afresh at each step, so localMoveX and localMoveY can
                // run on one object together.
                Vec3 p = o->rect().localPosition();
                o->rect().setLocalPosition({v[0], p.y, p.z});
            }
        },
        Value{x, 0, 0, 0}, duration, false);
}

Tween localMoveY(GameObject& target, float y, float duration) {
    Ref<GameObject> ref(target);
    return custom(
        target,
        [ref] {
            return Value{ref->rect().localPosition().y, 0, 0, 0};
        },
        [ref](Value v) {
            if (auto* o = ref.get()) {
                Vec3 p = o->rect().localPosition();
                o->rect().setLocalPosition({p.x, v[0], p.z});
            }
        },
        Value{y, 0, 0, 0}, duration, false);
}

Tween anchorPos(GameObject& target, Vec2 pos, float duration) {
    Ref<GameObject> ref(target);
    return custom(
        target,
        [ref] {
            Vec2 p = ref->rect().anchoredPosition;
            return Value{p.x, p.y, 0, 0};
        },
        [ref](Value v) {
            if (auto* o = ref.get()) o->rect().anchoredPosition = {v[0], v[1]};
        },
        Value{pos.x, pos.y, 0, 0}, duration, false);
}

// Being relative, it adds to the current angles, which are not wrapped: three Incremental loops of
// -360 add -1080.
Tween rotateBy(GameObject& target, Vec3 eulerDelta, float duration) {
    Ref<GameObject> ref(target);
    return custom(
        target, [ref] { return v3(ref->rect().localEulerAngles); },
        [ref](Value v) {
            if (auto* o = ref.get()) o->rect().localEulerAngles = toV3(v);
        },
        v3(eulerDelta), duration, true);
}

// Blends each angle as a plain number and does not look for the shorter way: from 350 to 10 it
// turns back through 180.
Tween localRotate(GameObject& target, Vec3 euler, float duration) {
    Ref<GameObject> ref(target);
    return custom(
        target, [ref] { return v3(ref->rect().localEulerAngles); },
        [ref](Value v) {
            if (auto* o = ref.get()) o->rect().localEulerAngles = toV3(v);
        },
        v3(euler), duration, false);
}

Tween scaleTo(GameObject& target, Vec3 scale, float duration) {
    Ref<GameObject> ref(target);
    return custom(
        target, [ref] { return v3(ref->rect().localScale); },
        [ref](Value v) {
            if (auto* o = ref.get()) o->rect().localScale = toV3(v);
        },
        v3(scale), duration, false);
}

// Keeps a raw pointer to the float, so the value must live at least as long as owner, normally as
// one of its members.
Tween floatTo(const Object& owner, float& value, float end, float duration) {
    float* p = &value;
    return custom(
        owner,
        [p] {
            return Value{*p, 0, 0, 0};
        },
        [p](Value v) { *p = v[0]; }, Value{end, 0, 0, 0}, duration, false);
}

void killTweensOf(const Object& target, bool complete) {
    for (auto& [id, t] : mgr().tweens)
        if (t->target == target.id() && !t->killed) {
            // complete() does nothing for an endless tween, so the mark below is what stops that
            // one.
            if (complete) Tween(id).complete();
            t->killed = true;
        }
}

int activeCount() {
    int n = 0;
    for (auto& [id, t] : mgr().tweens)
        if (!t->killed && Object::find(t->target)) ++n;
    return n;
}

int countOf(const Object& target) {
    int n = 0;
    for (auto& [id, t] : mgr().tweens)
        if (!t->killed && t->target == target.id()) ++n;
    return n;
}

// Drops the records at once and calls no onComplete. The id counter goes on, so an old handle
// cannot reach a later tween.
void killAll() { mgr().tweens.clear(); }

void update() {
    auto& m = mgr();
    // Works from a copy of the ids, since callbacks may add or remove tweens. One added during the
    // pass first moves in the next frame, and each id is looked up again in case an earlier
    // callback killed it.
    std::vector<uint64_t> ids;
    for (auto& [id, t] : m.tweens) ids.push_back(id);
    for (uint64_t id : ids) {
        TweenData* t = find(id);
        if (!t) continue;
        if (!Object::find(t->target)) {
            t->killed = true;
            continue;
        }
        float dt = t->unscaled ? Time::unscaledDeltaTime() : Time::deltaTime();
        if (t->delay > 0) {
            t->delay -= dt;
            if (t->delay > 0) continue;
            // Time left over from the delay goes into the tween: with 0.010 s to wait and a frame
            // of 0.016 s, it starts 0.006 s in.
            dt = -t->delay;
            t->delay = 0;
        }
        t->elapsed += dt;
        bool finished = false;
        applyAt(*t, t->elapsed, finished);
        if (finished) {
            // Marked before the callback, so code in onComplete already sees this tween as
            // inactive.
            t->killed = true;
            if (t->onComplete) {
                auto fn = std::move(t->onComplete);
                fn();
            }
        }
    }
    for (auto it = m.tweens.begin(); it != m.tweens.end();)
        it = it->second->killed ? m.tweens.erase(it) : std::next(it);
}

}  // namespace tween
}  // namespace platform
