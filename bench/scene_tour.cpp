// Peak resident memory of a headless run through every scene of the content pack, in one
// process started as `brightfield --headless` starts (content folders, settings, the embedded
// hub, silent audio, a fresh data folder): each scene is loaded in turn and played for a few
// seconds of game time with every frame drawn (as a window would). Prints per scene the
// resident size after it and the peak so far, then the peak of the whole run.
//   build/bin/bf_scene_tour [--seconds S] [--content DIR]
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/embedded_hub.h"
#include "platform/base/log.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/devices/audio_source.h"
#include "platform/io/device.h"
#include "platform/io/resources.h"
#include "platform/io/settings.h"
#include "platform/sdl/engine_start.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

fs::path programDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : exe.parent_path();
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    std::string content;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--seconds") seconds = std::atof(argv[i + 1]);
        else if (a == "--content") content = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: bf_scene_tour [--seconds S] [--content DIR]\n");
            return 2;
        }
    }
    Log::setQuiet(true);
    fs::path data = fs::temp_directory_path() / ("bf_scene_tour_" + std::to_string(getpid()));
    Device::setDataPath(data);
    if (!content.empty()) Resources::setRoots({fs::path(content)});
    else Resources::configureDefault(programDir());
    try {
        Settings::load("");
    } catch (const SettingsError& e) {
        std::fprintf(stderr, "bf_scene_tour: %s\n", e.what());
        return 2;
    }
    auto hub = app::startEmbeddedHub(Settings::current());

    std::set<std::string> scenes;
    for (const auto& root : Resources::roots()) {
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(root / "scenes", ec))
            if (f.path().extension() == ".json") scenes.insert(f.path().stem().string());
    }
    if (scenes.empty()) {
        std::fprintf(stderr, "no scenes in the content folders\n");
        return 1;
    }

    EngineOptions o;
    o.headless = true;
    o.drawEveryFrame = true;
    Engine& engine = Engine::get();
    if (!platform::startEngine(o)) return 1;
    setAudioOutput(openAudioOutput(false));

    std::printf("%-12s %-12s %12s %12s\n", "scene", "ended on", "resident MiB", "peak MiB");
    std::printf("%-12s %-12s %12.1f %12.1f\n", "(start)", "", residentMiB(), peakMiB());
    int frames = static_cast<int>(seconds * 60);
    for (const auto& name : scenes) {
        SceneManager::loadSceneNow(name);
        engine.runFrames(frames);
        std::printf("%-12s %-12s %12.1f %12.1f\n", name.c_str(), SceneManager::activeSceneName().c_str(),
                    residentMiB(), peakMiB());
        std::fflush(stdout);
    }
    std::printf("scenes: %zu, peak resident: %.1f MiB\n", scenes.size(), peakMiB());
    engine.shutdown();
    setAudioOutput(nullptr);
    hub.reset();
    std::error_code ec;
    fs::remove_all(data, ec);
    return 0;
}
