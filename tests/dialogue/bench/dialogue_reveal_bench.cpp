// Frame times of the Dialogue scene while a long Arabic line is revealed letter by letter,
// next to idle frames of the same scene once the line is shown (the baseline), and the ratio
// of the two. Every frame is drawn on the offscreen renderer, so the figures include the
// label's rebuild and its drawing.
//
//   dialogue_reveal_bench [--letters N] [--idle N] [--content DIR]...
//
// The scene is the content pack's (built art first, then the source folder) unless
// --content names other folders.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/app_data.h"
#include "model/scenario.h"
#include "model/session.h"
#include "platform/base/log.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/i18n/localization.h"
#include "platform/io/resources.h"
#include "platform/sdl/engine_start.h"
#include "screens/story/dialogue_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    size_t frames = 0;
    double median = 0, worst = 0;  // milliseconds
};

Figures figuresOf(std::vector<double> ms) {
    Figures f;
    f.frames = ms.size();
    if (ms.empty()) return f;
    std::sort(ms.begin(), ms.end());
    f.median = ms[ms.size() / 2];
    f.worst = ms.back();
    return f;
}

double timeFrame() {
    auto t0 = Clock::now();
    platform::Engine::get().frame();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A long Arabic line: words of the fixture texts repeated to `letters` characters.
std::string arabicLine(size_t letters) {
    const std::string words[] = {"مرحبا", "بك",       "في",   "الحديقة", "الجو", "مشمس", "اليوم",
                                 "قم",    "بالإحماء", "أولا", "ثم",      "تنفس", "بعمق"};
    std::string line;
    size_t count = 0, i = 0;
    while (count < letters) {
        const std::string& w = words[i++ % std::size(words)];
        line += w + " ";
        count += w.size() / 2 + 1;  // two bytes per Arabic letter
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    size_t letters = 600;
    size_t idle = 300;
    std::vector<std::filesystem::path> content;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--letters") letters = std::strtoul(argv[i + 1], nullptr, 10);
        else if (a == "--idle") idle = std::strtoul(argv[i + 1], nullptr, 10);
        else if (a == "--content") content.emplace_back(argv[i + 1]);
    }
    if (content.empty()) content = {BF_CONTENT_BUILT, BF_CONTENT_SOURCE};

    platform::Log::setQuiet(true);
    platform::EngineOptions options;
    options.headless = true;
    options.fixedStep = 1.0 / 60;
    options.drawEveryFrame = true;
    auto& engine = platform::Engine::get();
    if (!platform::startEngine(options)) {
        std::fprintf(stderr, "dialogue_reveal_bench: no offscreen renderer\n");
        return 1;
    }
    platform::Resources::setRoots(content);

    std::string csv =
        "key,English|English|en,Arabic|العربية|ar\n"
        "Header_bench,Bench,اختبار\nLong,Long," +
        arabicLine(letters) + "\n";
    auto& texts = platform::LocalizationManager::instance();
    texts.loadText(csv, "bench texts");
    texts.setLanguage("ar");

    auto sheet = Scenario::Parse(
        "stringcode,speaker,role,content,type,next,extra,athlete,other,answers,score\n"
        "Long,Coach,,,Speech,,,,,,\n",
        "bench", "bench sheet");
    Brightfield::AppData data;
    data.languages = {{"English", "NotoSans", "", ""}, {"Arabic", "NotoSansArabic", "", ""}};
    Brightfield::ScenarioPack pack;
    pack.scenario = std::make_shared<const Scenario>(std::move(*sheet));
    data.scenarios.push_back(pack);
    Brightfield::AppData::Replace(std::move(data));
    Brightfield::Session::ResetAll();
    Brightfield::Session::ActiveLanguage = "ar";

    if (!platform::SceneManager::loadSceneNow("Dialogue")) {
        std::fprintf(stderr, "dialogue_reveal_bench: no Dialogue scene\n");
        return 1;
    }
    engine.frame();
    auto* screen = Brightfield::DialogueScreen::screen.get();
    if (!screen) {
        std::fprintf(stderr, "dialogue_reveal_bench: the scene has no dialogue screen\n");
        return 1;
    }
    // The bubble grows first; the reveal proper starts after it.
    while (screen->IsBoxTweening()) engine.frame();

    std::vector<double> reveal, rest;
    while (screen->IsTweening() && reveal.size() < 100000) reveal.push_back(timeFrame());
    for (size_t i = 0; i < idle; ++i) rest.push_back(timeFrame());

    Figures r = figuresOf(reveal), s = figuresOf(rest);
    std::printf("Dialogue reveal of a %zu-letter Arabic line, every frame drawn offscreen\n", letters);
    std::printf("  revealing: %5zu frames  median %7.3f ms  worst %7.3f ms\n", r.frames, r.median, r.worst);
    std::printf("  idle:      %5zu frames  median %7.3f ms  worst %7.3f ms\n", s.frames, s.median, s.worst);
    if (s.median > 0 && s.worst > 0)
        std::printf("  revealing / idle:    median %7.2f     worst %7.2f\n", r.median / s.median,
                    r.worst / s.worst);
    engine.shutdown();
    return 0;
}
