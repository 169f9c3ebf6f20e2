// What a frame costs on the offscreen renderer at 1080 x 1920, for a dense screen: a
// full-screen background, 40 images (some turned, some tinted, two moving), 10 rich-text
// labels (colour spans, a link) and one right-to-left Arabic label. Every iteration is one
// frame; besides the mean, each case reports the median and worst frame after two warm-up
// frames, in wall-clock time and in the thread's CPU time (steadier on a loaded machine),
// and the first (cold) frame.
//   DenseFrame          update and draw, nothing in the labels changes
//   DenseUpdateOnly     the same frames without drawing (input, updates, tweens, layout)
//   DenseFrameReveal    one label shows one more letter every frame (the dialogue's reveal)
//   DenseFrameMasked    the 40 images under a circular mask each (the avatar's face layers)
//   StaticFrame         the dense screen with nothing moving: no tweens, no label changes, so
//                       nothing differs from the frame before
//   DenseFrameWhole     the dense screen repainted whole every frame (as a new scene's first
//                       frame is): what the copies of scaled pictures save alone
//   EmptyFrameKept      an empty canvas, nothing repainted: the frame loop itself
// The baselines, on the same engine in the same run, repaint the whole canvas every frame:
//   IdleFrame           the same full-screen background alone, update and draw: a copy of the
//                       canvas
//   EmptyFrame          a canvas with nothing in it, cleared: the frame's fixed cost
// After the cases a table gives each case's median and worst next to the idle frame's, and
// the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/animation/tween.h"
#include "platform/base/log.h"
#include "platform/base/utf.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/sdl/engine_start.h"
#include "platform/ui/widgets.h"

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

std::shared_ptr<Texture> background() {
    auto t = std::make_shared<Texture>(1080, 1920, Texture::RGB24);
    for (int y = 0; y < 1920; ++y)
        for (int x = 0; x < 1080; ++x)
            t->setPixel(x, y,
                        {uint8_t(x * 255 / 1080), uint8_t(y * 255 / 1920), uint8_t((x ^ y) & 0xff), 255});
    t->apply();
    return t;
}

// A round picture with soft edges, like the game's buttons and badges.
std::shared_ptr<Texture> badge(int size, Color32 c) {
    auto t = std::make_shared<Texture>(size, size);
    float r = size / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float d = std::hypot(x + 0.5f - r, y + 0.5f - r);
            float a = std::clamp(r - d, 0.0f, 1.0f);
            t->setPixel(x, y, {c.r, c.g, uint8_t(c.b ^ (x & 0x3f)), uint8_t(a * 255)});
        }
    t->apply();
    return t;
}

const char* const kLabels[] = {
    "Welcome back, <color=#FFD166FF>champion</color>! Ready for today's match?",
    "Pick a <color=#06D6A0FF>story</color> and play it with your team.",
    "Coach: <color=#EF476FFF>Pass the ball</color> and look up before you shoot.",
    "Read the <link=\"rules\"><color=#118AB2FF>rules</color></link> before the first whistle.",
    "Your score: <color=#FFD166FF>1250</color> points, <color=#06D6A0FF>12</color> stars.",
    "Nobody wins alone. Talk to each other on the pitch.",
    "Mia tightened her laces and looked at the <color=#EF476FFF>crowd</color>.",
    "Today: <color=#118AB2FF>football</color>, tomorrow: <color=#FFD166FF>basketball</color>.",
    "Tap <color=#06D6A0FF>Play</color> when everyone is ready.",
    "The match starts in <color=#EF476FFF>five</color> minutes.",
};

// Shaped Arabic (presentation forms), as the game hands it to a right-to-left label.
std::string arabic() {
    const std::u32string words[] = {U"\uFEE3\uFEAE\uFEA3\uFE92\uFE8E",
                                    U"\uFE91\uFE8E\uFEDF\uFECC\uFE8E\uFEDF\uFEE2",
                                    U"\uFEDF\uFECC\uFE92\uFE94", U"\uFE8D\uFEDF\uFED8\uFEAA\uFEE3"};
    std::string out;
    for (int i = 0; i < 8; ++i) {
        if (i) out += ' ';
        for (char32_t c : words[i % 4]) appendUtf8(out, c);
    }
    return out;
}

const std::string kRevealed =
    "Before the match the coach gathered the whole team in a circle. Remember, she said, nobody "
    "wins alone. Pass the ball, look up, and talk to each other.";

// The reveal form the dialogue shows: the first n characters, the rest transparent.
std::string reveal(size_t n) {
    n %= kRevealed.size() + 1;
    return kRevealed.substr(0, n) + "<color=#00000000>" + kRevealed.substr(n) + "</color>";
}

struct Dense {
    Text* dialogue = nullptr;
};

GameObject& box(GameObject& parent, const char* name, Vec2 pos, Vec2 size) {
    GameObject& o = createObject(name, &parent);
    o.rect().anchoredPosition = pos;
    o.rect().sizeDelta = size;
    return o;
}

GameObject& buildCanvas() {
    GameObject& canvas = createObject("Canvas");
    canvas.addComponent<Canvas>();
    return canvas;
}

GameObject& buildBackground(GameObject& canvas) {
    GameObject& bg = createObject("Background", &canvas);
    bg.rect().anchorMin = {0, 0};
    bg.rect().anchorMax = {1, 1};
    bg.rect().sizeDelta = {0, 0};
    bg.addComponent<Image>().sprite = Sprite::fromTexture(background());
    return bg;
}

Dense buildDense(bool masked, bool moving = true) {
    Dense d;
    GameObject& canvas = buildCanvas();
    buildBackground(canvas);
    const Color32 colours[] = {
        {239, 71, 111, 255}, {255, 209, 102, 255}, {6, 214, 160, 255}, {17, 138, 178, 255}};
    std::vector<SpritePtr> badges;
    for (int i = 0; i < 4; ++i) badges.push_back(Sprite::fromTexture(badge(256, colours[i])));
    auto disc = Sprite::fromTexture(badge(128, {255, 255, 255, 255}));
    for (int i = 0; i < 40; ++i) {
        Vec2 pos{-450.0f + (i % 8) * 128, 850.0f - (i / 8) * 150};
        GameObject* parent = &canvas;
        if (masked) {
            GameObject& m = box(canvas, "Mask", pos, {140, 140});
            m.addComponent<Image>().sprite = disc;
            m.addComponent<Mask>().showMaskGraphic = false;
            parent = &m;
            pos = {0, 0};
        }
        GameObject& o = box(*parent, "Badge", pos, {140, 140});
        auto& img = o.addComponent<Image>();
        img.sprite = badges[i % 4];
        if (i % 3 == 0) img.color = {1, 1, 1, 0.8f};
        if (i % 5 == 0) o.rect().localEulerAngles = {0, 0, 15.0f * i};
        if (i == 7 && moving)
            tween::rotateBy(o, {0, 0, -360}, 1).ease(Ease::Linear).loops(-1, LoopType::Incremental);
        if (i == 12 && moving)
            tween::moveBy(o, {0, 30, 0}, 0.5f).ease(Ease::InCubic).loops(-1, LoopType::Yoyo);
    }
    for (int i = 0; i < 10; ++i) {
        GameObject& o = box(canvas, "Label", {0, 60.0f - i * 95}, {1000, 90});
        auto& t = o.addComponent<Text>();
        t.text = kLabels[i];
        t.fontSize = 36;
        t.color = {1, 1, 1, 1};
    }
    GameObject& rtl = box(canvas, "Arabic", {0, -900}, {1000, 100});
    auto& a = rtl.addComponent<Text>();
    a.text = arabic();
    a.font = "NotoSansArabic";
    a.fontSize = 40;
    a.rtl = true;
    a.align = HAlign::Right;
    GameObject& dialogue = box(canvas, "Dialogue", {0, -760}, {1000, 180});
    d.dialogue = &dialogue.addComponent<Text>();
    d.dialogue->text = reveal(kRevealed.size());
    d.dialogue->fontSize = 40;
    return d;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

enum class Mode { Draw, UpdateOnly, Reveal, Masked, Idle, Empty, Static, DrawWhole, EmptyKept };

struct Figures {
    double median = 0, worst = 0, cpuMedian = 0, first = 0;
};
// Each case's figures, in the order the cases ran.
std::vector<std::pair<std::string, Figures>>& results() {
    static std::vector<std::pair<std::string, Figures>> r;
    return r;
}

const Figures* resultOf(const std::string& name) {
    for (const auto& [n, f] : results())
        if (n == name) return &f;
    return nullptr;
}

void runFrames(benchmark::State& state, Mode mode, const char* name) {
    Log::setQuiet(true);
    Engine& e = Engine::get();
    e.shutdown();
    EngineOptions o;
    o.headless = true;
    o.drawEveryFrame = mode != Mode::UpdateOnly;
    o.redrawWholeCanvas = mode == Mode::Idle || mode == Mode::Empty || mode == Mode::DrawWhole;
    if (!startEngine(o)) {
        state.SkipWithError("no offscreen renderer");
        return;
    }
    Dense d;
    if (mode == Mode::Empty || mode == Mode::EmptyKept) {
        buildCanvas();
    } else if (mode == Mode::Idle) {
        buildBackground(buildCanvas());
    } else {
        d = buildDense(mode == Mode::Masked, mode != Mode::Static);
    }
    if (mode == Mode::Reveal) d.dialogue->text = reveal(0);
    std::vector<double> ms, cpu;
    size_t letters = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        double c0 = threadCpuMs();
        if (mode == Mode::Reveal) d.dialogue->text = reveal(++letters);
        e.frame();
        cpu.push_back(threadCpuMs() - c0);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    if (ms.size() > 3) {
        state.counters["first_ms"] = ms[0];
        auto median = [](std::vector<double> v) {  // after two warm-up frames
            v.erase(v.begin(), v.begin() + 2);
            std::sort(v.begin(), v.end());
            return std::pair{v[v.size() / 2], v.back()};
        };
        auto [wallMedian, wallWorst] = median(ms);
        auto [cpuMedian, cpuWorst] = median(cpu);
        state.counters["median_ms"] = wallMedian;
        state.counters["worst_ms"] = wallWorst;
        state.counters["cpu_median_ms"] = cpuMedian;
        state.counters["cpu_worst_ms"] = cpuWorst;
        results().emplace_back(name, Figures{wallMedian, wallWorst, cpuMedian, ms[0]});
    }
    e.shutdown();
}

void DenseFrame(benchmark::State& s) { runFrames(s, Mode::Draw, "DenseFrame"); }
void DenseUpdateOnly(benchmark::State& s) { runFrames(s, Mode::UpdateOnly, "DenseUpdateOnly"); }
void DenseFrameReveal(benchmark::State& s) { runFrames(s, Mode::Reveal, "DenseFrameReveal"); }
void DenseFrameMasked(benchmark::State& s) { runFrames(s, Mode::Masked, "DenseFrameMasked"); }
void IdleFrame(benchmark::State& s) { runFrames(s, Mode::Idle, "IdleFrame"); }
void EmptyFrame(benchmark::State& s) { runFrames(s, Mode::Empty, "EmptyFrame"); }
void StaticFrame(benchmark::State& s) { runFrames(s, Mode::Static, "StaticFrame"); }
void DenseFrameWhole(benchmark::State& s) { runFrames(s, Mode::DrawWhole, "DenseFrameWhole"); }
void EmptyFrameKept(benchmark::State& s) { runFrames(s, Mode::EmptyKept, "EmptyFrameKept"); }
void IdleFrameAgain(benchmark::State& s) { runFrames(s, Mode::Idle, "IdleFrameAgain"); }

// Fixed counts of frames, so every case's median and worst come from the same sample size.
// The idle frame runs first and last, so a change of the machine's load shows as a
// difference between its two runs.
BENCHMARK(IdleFrame)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
BENCHMARK(EmptyFrame)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
BENCHMARK(StaticFrame)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
BENCHMARK(DenseFrame)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
BENCHMARK(DenseUpdateOnly)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
BENCHMARK(DenseFrameReveal)->Unit(benchmark::kMillisecond)->Iterations(150)->UseRealTime();
BENCHMARK(DenseFrameMasked)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
BENCHMARK(DenseFrameWhole)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
BENCHMARK(EmptyFrameKept)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
BENCHMARK(IdleFrameAgain)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();

void printTable() {
    const Figures* idle = resultOf("IdleFrame");
    if (!idle) return;
    const Figures base = *idle;
    std::printf("\nFrames at 1080 x 1920 next to the idle frame (the background alone), ms\n");
    std::printf("%-20s %8s %8s %8s %8s %12s\n", "case", "median", "worst", "CPU med", "first", "median/idle");
    for (const auto& [name, f] : results())
        std::printf("%-20s %8.3f %8.3f %8.3f %8.2f %12.2f\n", name.c_str(), f.median, f.worst, f.cpuMedian,
                    f.first, base.median > 0 ? f.median / base.median : 0);
    std::printf("(CPU median / idle CPU median for the dense screen: %.2f)\n", [&] {
        const Figures* d = resultOf("DenseFrame");
        return !d || base.cpuMedian <= 0 ? 0.0 : d->cpuMedian / base.cpuMedian;
    }());
    // The ratios the draw pass is held to, each of two cases of this run (medians).
    auto ratio = [](const char* a, const char* b) {
        const Figures *x = resultOf(a), *y = resultOf(b);
        return !x || !y || y->median <= 0 ? 0.0 : x->median / y->median;
    };
    std::printf("DenseFrame / IdleFrame        %6.2f\n", ratio("DenseFrame", "IdleFrame"));
    std::printf("StaticFrame / EmptyFrame      %6.2f\n", ratio("StaticFrame", "EmptyFrame"));
    std::printf("DenseFrameMasked / DenseFrame %6.2f\n", ratio("DenseFrameMasked", "DenseFrame"));
    std::printf("StaticFrame / EmptyFrameKept  %6.2f\n", ratio("StaticFrame", "EmptyFrameKept"));
    std::printf("DenseFrameWhole / IdleFrame   %6.2f\n", ratio("DenseFrameWhole", "IdleFrame"));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTable();
    return 0;
}
