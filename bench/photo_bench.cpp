// What a 600x800 avatar picture costs on its way out: the PNG encoding, the Base64 text and
// the QR code of its link; and the frames of the avatar screen while its capture and upload
// run against the hub's image host (in-process, on loopback): the longest frame next to the
// median one (the goal: none longer than twice the median).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "frame/app_data.h"
#include "frame/session.h"
#include "hub/hub.h"
#include "platform/base64.h"
#include "platform/engine.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "share/image_uploader.h"
#include "share/share_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

std::shared_ptr<platform::Texture> avatarPicture() {
    // A photo-like picture: smooth gradients with fine detail, as the captured panel has.
    auto t = std::make_shared<platform::Texture>(600, 800, platform::Texture::RGB24);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 600; ++x)
            t->setPixel(x, y, {uint8_t(x * 255 / 600), uint8_t(y * 255 / 800), uint8_t((x * y) % 251), 255});
    return t;
}

void PngEncode600x800(benchmark::State& state) {
    auto picture = avatarPicture();
    size_t bytes = 0;
    for (auto _ : state) {
        auto png = picture->encodePNG();
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(PngEncode600x800)->Unit(benchmark::kMillisecond);

void Base64Of600x800Png(benchmark::State& state) {
    auto png = avatarPicture()->encodePNG();
    for (auto _ : state) {
        auto text = platform::base64Encode(std::span<const uint8_t>(png));
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["png_bytes"] = double(png.size());
}
BENCHMARK(Base64Of600x800Png)->Unit(benchmark::kMillisecond);

void QrTextureOfALink(benchmark::State& state) {
    for (auto _ : state) {
        auto code = Brightfield::ShareScreen::GetQRTexture("http://192.168.1.20:7350/i/AbCdEf123456.png");
        benchmark::DoNotOptimize(code.get());
    }
}
BENCHMARK(QrTextureOfALink)->Unit(benchmark::kMillisecond);

// The capture's read-back of the avatar panel's area (760 by 940) from the finished frame.
void ReadBackOfTheAvatarPanel(benchmark::State& state) {
    auto& engine = platform::Engine::get();
    if (!engine.started()) {
        platform::EngineOptions o;
        o.headless = true;
        if (!engine.start(o)) {
            state.SkipWithError("no offscreen renderer");
            return;
        }
    }
    engine.frame();
    for (auto _ : state) {
        auto t = engine.readPixels({160, 410, 760, 940}, platform::Texture::RGB24);
        benchmark::DoNotOptimize(t.get());
    }
    engine.shutdown();
}
BENCHMARK(ReadBackOfTheAvatarPanel)->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One visit of the avatar screen, drawn every frame as in a window: frames are timed from
// the screen's first frame until the upload is over and 60 frames more.
void AvatarScreenFramesDuringUpload(benchmark::State& state) {
    platform::Log::setQuiet(true);
    auto& engine = platform::Engine::get();
    if (!engine.started()) {
        platform::EngineOptions o;
        o.headless = true;
        o.fixedStep = 1.0 / 60;
        o.drawEveryFrame = true;
        if (!engine.start(o)) {
            state.SkipWithError("no offscreen renderer");
            return;
        }
    }
    platform::Resources::setRoots({BF_BUILT_CONTENT, BF_SOURCE_CONTENT});
    Brightfield::AppData::SetContentDir(BF_SOURCE_CONTENT);
    platform::LocalizationManager::instance().load(std::string(BF_SOURCE_CONTENT) + "/localization.csv");

    auto dir = std::filesystem::temp_directory_path() / ("bf_photo_bench_" + std::to_string(::getpid()));
    brightfield::hub::Hub hub;
    brightfield::hub::Options options;
    options.port = 0;
    options.dataDir = (dir / "hub").string();
    options.logSink = [](std::string_view) {};
    const uint16_t port = hub.start(options);
    platform::Settings settings;
    settings.imageHost.baseUrl = "http://127.0.0.1:" + std::to_string(port);
    settings.analytics.url = settings.imageHost.baseUrl + "/analytics";
    platform::Settings::setCurrent(settings);
    Brightfield::Session::AnalyticsURL = settings.analytics.url;

    std::vector<double> all, during;
    double longest = 0;
    for (auto _ : state) {
        Brightfield::Session::ActiveScreenshotUrl.clear();
        platform::SceneManager::loadSceneNow("Avatar");
        engine.frame();   // the scene's first frame: its screen starts
        int after = 0;
        for (int i = 0; i < 3000 && after < 60; ++i) {
            const bool uploading = Brightfield::Session::ActiveScreenshotUrl.empty();
            auto t0 = Clock::now();
            engine.frame();
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            all.push_back(ms);
            if (getenv("BF_BENCH_TRACE")) fprintf(stderr, "%d %.1f %s\n", i, ms, uploading ? "up" : "");
            if (uploading) {
                during.push_back(ms);
                longest = std::max(longest, ms);
            } else {
                ++after;
            }
            // Give the hub's threads the rest of a 60 Hz frame, as a display would.
            if (ms < 16.7) usleep(static_cast<useconds_t>((16.7 - ms) * 1000));
        }
    }
    const double med = median(all);
    state.counters["frames_uploading"] = double(during.size());
    state.counters["longest_uploading_ms"] = longest;
    state.counters["median_ms"] = med;
    state.counters["longest_over_median"] = med > 0 ? longest / med : 0;
    state.counters["uploaded"] = Brightfield::Session::ActiveScreenshotUrl.empty() ? 0 : 1;
    hub.stop();
    engine.shutdown();
    std::filesystem::remove_all(dir);
}
BENCHMARK(AvatarScreenFramesDuringUpload)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
