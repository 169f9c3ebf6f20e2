// What a label costs the text renderer per frame: unchanged, revealed by one more letter,
// laid out anew, and drawn with empty caches; for an English paragraph and a long Arabic
// line (presentation forms, right to left).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/utf.h"
#include "platform/ui/text_render.h"

using namespace platform;

namespace {

const std::string kEnglish =
    "Before the match the coach gathered the whole team in a circle. \"Remember,\" she said, "
    "\"nobody wins alone. Pass the ball, look up, and talk to each other.\" The players "
    "nodded. Mia tightened her laces and looked at the crowd in the stands, then back at her "
    "friends. Whatever happened today, they would play it together, from the first whistle "
    "to the very last minute.";

// Shaped Arabic words (presentation forms), in the order the game hands them to a
// right-to-left label.
std::string arabicLine() {
    const std::vector<std::u32string> words = {U"\uFEE3\uFEAE\uFEA3\uFE92\uFE8E",
                                               U"\uFE91\uFE8E\uFEDF\uFECC\uFE8E\uFEDF\uFEE2",
                                               U"\uFEDF\uFECC\uFE92\uFE94",
                                               U"\uFE8D\uFEDF\uFED8\uFEAA\uFEE3",
                                               U"\uFE8D\uFEDF\uFED4\uFEAE\uFEF3\uFED6",
                                               U"\uFEE3\uFECC\uFE8E",
                                               U"\uFEFB",
                                               U"\uFEE7\uFEE0\uFECC\uFE90",
                                               U"\uFEED\uFEA3\uFEAA\uFEE7\uFE8E"};
    std::string out;
    for (int i = 0; i < 24; ++i) {
        if (i) out += ' ';
        for (char32_t c : words[i % words.size()]) appendUtf8(out, c);
    }
    return out;
}

struct Case {
    std::string text;
    TextStyle style;
    int w, h;
};

Case english() {
    TextStyle s;
    s.size = 40;
    return {kEnglish, s, 900, 500};
}

Case arabic() {
    TextStyle s;
    s.font = "NotoSansArabic";
    s.size = 40;
    s.rtl = true;
    return {arabicLine(), s, 900, 500};
}

// The reveal form the dialogue shows: the first n characters, then the rest transparent.
std::vector<std::string> revealSteps(const std::string& text) {
    std::u32string cps = decodeUtf8(text);
    std::vector<std::string> steps;
    for (size_t n = 0; n <= cps.size(); ++n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) appendUtf8(s, cps[i]);
        s += "<color=#00000000>";
        for (size_t i = n; i < cps.size(); ++i) appendUtf8(s, cps[i]);
        s += "</color>";
        steps.push_back(std::move(s));
    }
    return steps;
}

void report(benchmark::State& state, const TextRenderer& tr) {
    auto s = tr.stats();
    state.counters["full_draws"] = double(s.fullDraws);
    state.counters["partial_draws"] = double(s.partialDraws);
    state.counters["layouts"] = double(s.layouts);
}

void unchanged(benchmark::State& state, Case c) {
    TextRenderer tr;
    tr.render(c.text, c.style, c.w, c.h);
    for (auto _ : state) benchmark::DoNotOptimize(tr.render(c.text, c.style, c.w, c.h));
    report(state, tr);
}

void revealOneLetter(benchmark::State& state, Case c) {
    TextRenderer tr;
    auto steps = revealSteps(c.text);
    tr.render(steps[0], c.style, c.w, c.h);
    size_t n = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tr.render(steps[n], c.style, c.w, c.h));
        if (++n == steps.size()) n = 1;  // a new reveal of the same text
    }
    report(state, tr);
}

// The same, with the label handing its previous texture back, as the draw pass does.
void revealRecycled(benchmark::State& state, Case c) {
    TextRenderer tr;
    auto steps = revealSteps(c.text);
    RenderedText r = tr.render(steps[0], c.style, c.w, c.h);
    size_t n = 1;
    for (auto _ : state) {
        r = tr.render(steps[n], c.style, c.w, c.h, std::move(r.texture));
        benchmark::DoNotOptimize(r);
        if (++n == steps.size()) n = 1;
    }
    report(state, tr);
    state.counters["in_place"] = double(tr.stats().inPlaceDraws);
}

void relayout(benchmark::State& state, Case c) {
    TextRenderer tr;
    // Texts that differ in their first character: every one is laid out and drawn anew
    // (glyphs stay cached).
    std::vector<std::string> variants;
    for (int i = 0; i < 200; ++i) variants.push_back(std::to_string(i) + " " + c.text);
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tr.render(variants[k], c.style, c.w, c.h));
        k = (k + 1) % variants.size();
    }
    report(state, tr);
}

void cold(benchmark::State& state, Case c) {
    TextRenderer tr;
    for (auto _ : state) {
        tr.clearCache();
        benchmark::DoNotOptimize(tr.render(c.text, c.style, c.w, c.h));
    }
}

const bool quiet = (Log::setQuiet(true), true);

}  // namespace

BENCHMARK_CAPTURE(unchanged, english, english())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(revealOneLetter, english, english())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(revealRecycled, english, english())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(relayout, english, english())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cold, english, english())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(unchanged, arabic, arabic())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(revealOneLetter, arabic, arabic())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(revealRecycled, arabic, arabic())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(relayout, arabic, arabic())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cold, arabic, arabic())->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
