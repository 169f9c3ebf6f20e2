// What a 600x800 avatar picture costs on its way out: the PNG encoding, the Base64 text and
// the QR code of its link, each next to a baseline that touches the same bytes (a copy of the
// pixels, a copy of the PNG bytes, the QR's texture made from pixels already encoded); and
// the frames of the avatar screen while its capture and upload run against the hub's image
// host (in-process, on loopback): the longest frame of the upload next to the median frame
// of the same screen once no upload runs (the goal: none longer than twice the median).
// After the cases a table gives each figure, its baseline and the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "hub/hub.h"
#include "model/app_data.h"
#include "model/session.h"
#include "platform/base/base64.h"
#include "platform/base/log.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/i18n/localization.h"
#include "platform/io/qr.h"
#include "platform/io/resources.h"
#include "platform/io/settings.h"
#include "platform/sdl/engine_start.h"
#include "screens/share/share_screen.h"
#include "services/share/image_uploader.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds of one iteration of each case (its last run), in the order the cases ran.
std::vector<std::pair<std::string, double>>& results() {
    static std::vector<std::pair<std::string, double>> r;
    return r;
}

void record(const std::string& name, double ms) {
    for (auto& [n, v] : results())
        if (n == name) {
            v = ms;
            return;
        }
    results().emplace_back(name, ms);
}

double resultOf(const std::string& name) {
    for (const auto& [n, v] : results())
        if (n == name) return v;
    return 0;
}

// Times the benchmark loop itself, so the table can quote it.
class LoopTimer {
public:
    LoopTimer(benchmark::State& state, std::string name) : state_(state), name_(std::move(name)) {}
    ~LoopTimer() {
        if (state_.iterations() > 0)
            record(name_, std::chrono::duration<double, std::milli>(Clock::now() - t0_).count() /
                              static_cast<double>(state_.iterations()));
    }
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

private:
    benchmark::State& state_;
    std::string name_;
    Clock::time_point t0_ = Clock::now();
};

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
    LoopTimer timer(state, "PngEncode600x800");
    for (auto _ : state) {
        auto png = picture->encodePNG();
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(PngEncode600x800)->Unit(benchmark::kMillisecond);

// Baseline: a copy of the same 600x800 pixels (1.44 MB) into a buffer of their size.
void CopyOf600x800Pixels(benchmark::State& state) {
    auto picture = avatarPicture();
    std::vector<uint8_t> copy(picture->data().size());
    LoopTimer timer(state, "CopyOf600x800Pixels");
    for (auto _ : state) {
        std::memcpy(copy.data(), picture->data().data(), copy.size());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = double(copy.size());
}
BENCHMARK(CopyOf600x800Pixels)->Unit(benchmark::kMillisecond);

void Base64Of600x800Png(benchmark::State& state) {
    auto png = avatarPicture()->encodePNG();
    LoopTimer timer(state, "Base64Of600x800Png");
    for (auto _ : state) {
        auto text = platform::base64Encode(std::span<const uint8_t>(png));
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["png_bytes"] = double(png.size());
}
BENCHMARK(Base64Of600x800Png)->Unit(benchmark::kMillisecond);

// Baseline: a copy of the same PNG bytes into a new buffer, as the Base64 text is one.
void CopyOf600x800Png(benchmark::State& state) {
    auto png = avatarPicture()->encodePNG();
    LoopTimer timer(state, "CopyOf600x800Png");
    for (auto _ : state) {
        std::vector<uint8_t> copy(png.begin(), png.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["png_bytes"] = double(png.size());
}
BENCHMARK(CopyOf600x800Png)->Unit(benchmark::kMillisecond);

const char* const kLink = "http://192.168.1.20:7350/i/AbCdEf123456.png";

void QrTextureOfALink(benchmark::State& state) {
    LoopTimer timer(state, "QrTextureOfALink");
    for (auto _ : state) {
        auto code = Brightfield::ShareScreen::GetQRTexture(kLink);
        benchmark::DoNotOptimize(code.get());
    }
}
BENCHMARK(QrTextureOfALink)->Unit(benchmark::kMillisecond);

// Baseline: the QR's 256 x 256 texture made as GetQRTexture makes it, from pixels encoded
// once beforehand: everything but the encoding.
void TextureOfReadyQrPixels(benchmark::State& state) {
    const std::vector<platform::Color32> pixels = platform::qr::encode(kLink, 256, 256);
    LoopTimer timer(state, "TextureOfReadyQrPixels");
    for (auto _ : state) {
        auto texture = std::make_shared<platform::Texture>(256, 256);
        texture->setPixels32(pixels);
        texture->apply();
        benchmark::DoNotOptimize(texture.get());
    }
}
BENCHMARK(TextureOfReadyQrPixels)->Unit(benchmark::kMillisecond);

// The capture's read-back of the avatar panel's area (760 by 940) from the finished frame.
void ReadBackOfTheAvatarPanel(benchmark::State& state) {
    auto& engine = platform::Engine::get();
    if (!engine.started()) {
        platform::EngineOptions o;
        o.headless = true;
        if (!platform::startEngine(o)) {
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

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One visit of the avatar screen, drawn every frame as in a window: frames are timed from
// the screen's first frame until the upload is over (the figure: the longest of them), then
// 300 frames more of the same screen with nothing uploading (the baseline: their median).
// Each frame is timed in wall-clock time and in the main thread's CPU time (counters), and
// each visit's longest frame is also set beside its own visit's idle median: on a shared
// machine a whole visit can run slower, which the longest frame of all visits would take
// for the upload's doing.
void AvatarScreenFramesDuringUpload(benchmark::State& state) {
    platform::Log::setQuiet(true);
    auto& engine = platform::Engine::get();
    if (!engine.started()) {
        platform::EngineOptions o;
        o.headless = true;
        o.fixedStep = 1.0 / 60;
        o.drawEveryFrame = true;
        if (!platform::startEngine(o)) {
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

    std::vector<double> idle, during, idleCpu;
    struct Visit {
        double longest = 0, idleMedian = 0;
    };
    std::vector<Visit> visits;
    double longest = 0, longestCpu = 0;
    for (auto _ : state) {
        Brightfield::Session::ActiveScreenshotUrl.clear();
        platform::SceneManager::loadSceneNow("Avatar");
        engine.frame();  // the scene's first frame: its screen starts
        int after = 0;
        double visitLongest = 0;
        std::vector<double> visitIdle;
        for (int i = 0; i < 3000 && after < 300; ++i) {
            const bool uploading = Brightfield::Session::ActiveScreenshotUrl.empty();
            auto t0 = Clock::now();
            const double c0 = threadCpuMs();
            engine.frame();
            const double cpu = threadCpuMs() - c0;
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (getenv("BF_BENCH_TRACE"))
                fprintf(stderr, "%d %.1f %.1f %s\n", i, ms, cpu, uploading ? "up" : "");
            if (uploading) {
                during.push_back(ms);
                longest = std::max(longest, ms);
                visitLongest = std::max(visitLongest, ms);
                longestCpu = std::max(longestCpu, cpu);
            } else {
                idle.push_back(ms);
                visitIdle.push_back(ms);
                idleCpu.push_back(cpu);
                ++after;
            }
            // Give the hub's threads the rest of a 60 Hz frame, as a display would.
            if (ms < 16.7) usleep(static_cast<useconds_t>((16.7 - ms) * 1000));
        }
        visits.push_back({visitLongest, median(visitIdle)});
    }
    // The visit whose longest frame over its own idle median is the median of the visits.
    std::sort(visits.begin(), visits.end(), [](const Visit& a, const Visit& b) {
        return a.longest * b.idleMedian < b.longest * a.idleMedian;
    });
    const Visit typical = visits.empty() ? Visit{} : visits[visits.size() / 2];
    const double med = median(idle);
    state.counters["frames_uploading"] = double(during.size());
    state.counters["longest_uploading_ms"] = longest;
    state.counters["median_uploading_ms"] = median(during);
    state.counters["median_idle_ms"] = med;
    state.counters["longest_over_median"] = med > 0 ? longest / med : 0;
    state.counters["longest_uploading_cpu_ms"] = longestCpu;
    state.counters["median_idle_cpu_ms"] = median(idleCpu);
    record("AvatarLongestUploading", longest);
    record("AvatarTypicalVisitLongest", typical.longest);
    record("AvatarTypicalVisitIdle", typical.idleMedian);
    record("AvatarMedianUploading", median(during));
    record("AvatarMedianIdle", med);
    state.counters["uploaded"] = Brightfield::Session::ActiveScreenshotUrl.empty() ? 0 : 1;
    hub.stop();
    engine.shutdown();
    std::filesystem::remove_all(dir);
}
BENCHMARK(AvatarScreenFramesDuringUpload)->Iterations(5)->Unit(benchmark::kMillisecond);

void printTable() {
    struct Row {
        const char* figure;
        const char* what;
        const char* baseline;
        const char* baselineWhat;
    };
    const Row rows[] = {
        {"PngEncode600x800", "PNG of the 600x800 picture", "CopyOf600x800Pixels", "copy of its pixels"},
        {"Base64Of600x800Png", "Base64 of the PNG", "CopyOf600x800Png", "copy of the PNG bytes"},
        {"QrTextureOfALink", "QR texture of the link", "TextureOfReadyQrPixels",
         "the texture from ready pixels"},
        {"AvatarLongestUploading", "avatar screen: longest frame, upload", "AvatarMedianIdle",
         "median frame, no upload"},
        {"AvatarTypicalVisitLongest", "  the median visit: its longest", "AvatarTypicalVisitIdle",
         "its median frame, no upload"},
        {"AvatarMedianUploading", "avatar screen: median frame, upload", "AvatarMedianIdle",
         "median frame, no upload"},
    };
    std::printf("\n%-38s %10s   %-31s %10s %9s\n", "figure", "ms", "baseline", "ms", "ratio");
    for (const Row& r : rows) {
        const double f = resultOf(r.figure), b = resultOf(r.baseline);
        if (f <= 0 || b <= 0) continue;
        std::printf("%-38s %10.4f   %-31s %10.4f %9.1f\n", r.what, f, r.baselineWhat, b, f / b);
    }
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
