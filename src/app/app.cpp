/*
 * Runs one session of the program, from parsed options to an exit code. Log, data folder, device
 * id and content folders are set before the settings load, and the settings take their last
 * changes before the self-check, the embedded hub and the engine read them. Once the engine has
 * started and the first scene is loaded, the picture routine and the driver script are started and
 * advance inside the frame loop. The loop ends on a quit request or at the frame or time limit,
 * and the exit code then depends on the engine and on how far the script got.
 */
#include "app/app.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/check_settings.h"
#include "app/driver.h"
#include "app/embedded_hub.h"
#include "app/game_setup.h"
#include "platform/base/log.h"
#include "platform/core/engine.h"
#include "platform/core/routine.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/devices/audio_source.h"
#include "platform/devices/camera.h"
#include "platform/io/device.h"
#include "platform/io/resources.h"
#include "platform/io/settings.h"
#include "platform/sdl/engine_start.h"
#include "services/online/hub_discovery.h"

namespace app {
using namespace platform;
namespace fs = std::filesystem;

// Names no picture files, only colours and text, so it can stand in when the content folders lack
// the wanted scene.
const char* const kPlaceholderScene = R"({
  "objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Background", "rect": "fill",
       "components": [{"type": "Image", "color": "#1E3A5FFF", "raycastTarget": false}]},
      {"name": "Title", "rect": {"size": [900, 200]},
       "components": [{"type": "Text", "text": "Brightfield", "size": 96, "align": "center",
                       "valign": "middle", "color": "#FFFFFFFF"}]}
    ]}
  ]
})";

namespace {

// On Linux /proc/self/exe links to the running binary, so content is found whatever folder the
// program was started from. If the link cannot be read, the current folder is used.
fs::path programDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : exe.parent_path();
}

// Saves a picture after every scene start (its first drawn frame) into `dir`.
Routine shotsAfterSceneStarts(std::string dir) {
    // Comparing load counts instead of scene names makes a reload of the same scene count as a new
    // start. Several loads within one frame give a single picture, of the scene active at the end
    // of that frame. The folder is a by-value parameter because the routine outlives the call that
    // starts it.
    int seen = 0, count = 0;
    while (true) {
        co_await endOfFrame();
        int loads = SceneManager::loadCount();
        if (loads != seen) {
            seen = loads;
            char name[32];
            // The zero-padded number keeps the files in play order when sorted by name: the third
            // picture, taken in Splash, is "003-Splash.png".
            std::snprintf(name, sizeof name, "%03d-", ++count);
            Engine::get().saveCanvasPNG(
                (fs::path(dir) / (name + SceneManager::activeSceneName() + ".png")).string());
        }
    }
}

// Sleeps out the rest of a 1/60 s frame, counted from the end of the last one.
void paceFrame() {
    using clock = std::chrono::steady_clock;
    // Static, so the schedule carries over from call to call. With the last frame due at 100 ms
    // the next is due at 116.667 ms: at 110 ms this sleeps about 6.7 ms, while at 130 ms it
    // returns at once and counts the next frame from 130 ms.
    static clock::time_point next = clock::now();
    next += std::chrono::microseconds(16667);
    auto now = clock::now();
    if (next > now) std::this_thread::sleep_until(next);
    else next = now;  // behind: start counting again rather than racing to catch up
}

}  // namespace

int runApp(const Options& o) {
    if (!o.logFile.empty()) Log::setFile(o.logFile);
    if (!o.dataDir.empty()) Device::setDataPath(o.dataDir);
    if (!o.deviceId.empty()) Device::setUniqueIdentifier(o.deviceId);
    if (!o.contentDir.empty()) Resources::setRoots({fs::path(o.contentDir)});
    else Resources::configureDefault(programDir());
    try {
        // A settings error ends the run with code 2 before the engine starts, and is written both
        // to stderr and to the log.
        Settings::load(o.settings);
    } catch (const SettingsError& e) {
        std::fprintf(stderr, "brightfield: %s\n", e.what());
        log(std::string("Settings error: ") + e.what());
        return 2;
    }
    // The host "auto" is resolved on a copy that then replaces the current settings, so the
    // self-check and the hub start below see the outcome of the search.
    if (Settings::current().gameServer.host == "auto") {
        Settings found = Settings::current();
        Brightfield::DiscoverGameServer(found);
        Settings::setCurrent(std::move(found));
    }
    // The option can only switch kiosk mode on; leaving it out does not undo the settings file.
    // Writing it into the settings keeps a single source for the code that reads them later.
    if (o.kiosk && !Settings::current().kiosk.enabled) {
        Settings kiosk = Settings::current();
        kiosk.kiosk.enabled = true;
        Settings::setCurrent(kiosk);
    }
    if (o.checkSettings) return checkSettings(Settings::current(), Settings::currentFile(), stdout);
    if (!o.camera.empty()) Cameras::configure(o.camera);
    Brightfield::SetUpGame();
    // Held in a local until this function returns, so it outlasts the frame loop and the engine's
    // shutdown.
    auto embeddedHub = startEmbeddedHub(Settings::current());

    Driver driver;
    if (!o.script.empty()) {
        std::string error;
        // The whole script is read and checked before the engine starts, so a mistyped line ends
        // the run with code 2 straight away.
        if (!driver.loadFile(o.script, error)) {
            std::fprintf(stderr, "Script error: %s\n", error.c_str());
            log("Script error: " + error);
            return 2;
        }
    }

    EngineOptions eo;
    eo.headless = o.headless;
    eo.fullscreen = o.fullscreen;
    eo.kiosk = Settings::current().kiosk.enabled;
    eo.exitChord = Settings::current().kiosk.exitChord;
    // An explicit --clock wins; otherwise headless means fixed and a window means wall clock. A
    // step of 0 in the engine options stands for the wall clock.
    const bool fixedClock = o.clock == Clock::Fixed || (o.clock == Clock::Default && o.headless);
    eo.fixedStep = fixedClock ? 1.0 / 60 : 0;
    log(std::string("Clock: ") + (fixedClock ? "fixed step of 1/60 s" : "wall clock") +
        (o.headless ? ", headless" : ", window"));
    Engine& engine = Engine::get();
    if (!platform::startEngine(eo)) return 1;
    setAudioOutput(openAudioOutput(!o.headless));

    if (!Resources::find("scenes/" + o.scene + ".json")) {
        log("No scene " + o.scene + " in the content folders; showing the placeholder scene");
        SceneManager::loadSceneFromText(kPlaceholderScene, "Placeholder");
    } else {
        SceneManager::loadSceneNow(o.scene);
    }

    if (!o.shots.empty()) {
        std::error_code ec;
        fs::create_directories(o.shots, ec);
        startRoutine(shotsAfterSceneStarts(o.shots));
    }
    if (!o.script.empty()) driver.start();

    long long frames = 0;
    double startTime = Time::realtimeSinceStartup();
    while (!engine.quitRequested()) {
        // Tested before the frame is run, so --frames 3 runs three frames and --frames 0 none.
        if (o.frames && frames >= *o.frames) break;
        // Summed steps of 1/60 s can land a hair below the limit; the 1e-9 keeps that rounding
        // from costing an extra frame.
        if (o.seconds && Time::realtimeSinceStartup() - startTime + 1e-9 >= *o.seconds) break;
        engine.frame();
        ++frames;
        // Headless on the real clock nothing waits for the screen: frames are paced to 60 a
        // second, so two such processes playing each other leave the machine time to spare.
        if (o.headless && !fixedClock) paceFrame();
    }
    int code = engine.quitRequested() ? engine.exitCode() : 0;
    // A script that neither finished nor failed was still under way when the loop ended, and that
    // makes the run a failure whatever code was chosen above.
    if (!o.script.empty() && !driver.finished() && !driver.failed()) {
        std::fprintf(stderr, "Script %s stopped at line %d by the run limit\n", driver.name().c_str(),
                     driver.currentLine());
        log("Script " + driver.name() + " stopped by the run limit at line " +
            std::to_string(driver.currentLine()));
        code = 1;
    }
    // Must come before shutdown, while there is still a canvas to save.
    if (!o.shots.empty()) engine.saveCanvasPNG((fs::path(o.shots) / "end.png").string());
    engine.shutdown();
    setAudioOutput(nullptr);
    return code;
}

}  // namespace app
