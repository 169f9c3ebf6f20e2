/*
 * Puts the engine into a known state around a test and turns test steps into input and frames. The
 * engine is started by the first test that needs it and reset for later ones; SetUp then points
 * resources, catalogue, localization and session at the fixture pack. The helpers queue input, run
 * frames and look objects up by path, so what they see is the state after the last frame run.
 */
#include "game_fixture.h"

#include "model/app_data.h"
#include "model/session.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/i18n/localization.h"
#include "platform/io/resources.h"
#include "platform/sdl/engine_start.h"
#include "platform/ui/input.h"
#include "services/audio_controller.h"

PLATFORM_SCREEN(FrameProbeScreen, "FrameProbeScreen");
PLATFORM_SCREEN(FrameStubScreen, "FrameStubScreen");

namespace {
const std::string kContent = std::string(BF_TEST_FIXTURES) + "/frame_content";
}

void FrameProbeScreen::OnStart() {
    journal.push_back("start:" + gameObject().path());
    BaseScreen::OnStart();
    // Read after the base class has started, because a screen that is merely woken does not count
    // as ready.
    readyAtStart = IsReady();
}

void FrameStubScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    f.handler("Back", [] {});
}

void GameTest::SetUp() {
    platform::Log::setQuiet(true);
    auto& engine = platform::Engine::get();
    // The engine is shared by the whole test process, so later tests skip the start and rely on
    // the reset below.
    if (!engine.started()) {
        platform::EngineOptions o;
        o.headless = true;
        // With a fixed step, frame counts stand for game time: 60 frames are one second.
        o.fixedStep = 1.0 / 60;
        ASSERT_TRUE(platform::startEngine(o));
    }
    engine.resetForTests();
    platform::Resources::setRoots({kContent});
    platform::Resources::clearCache();
    Brightfield::AppData::SetContentDir(kContent);
    ASSERT_TRUE(platform::LocalizationManager::instance().load(kContent + "/localization.csv"));
    platform::LocalizationManager::instance().setLanguage("en");
    Brightfield::Session::ResetAll();
    FrameProbeScreen::journal.clear();
    // Comes last, so that messages from the set-up cannot satisfy a test's log check.
    platform::Log::clear();
}

void GameTest::TearDown() { platform::Engine::get().resetForTests(); }

void GameTest::load(const std::string& scene) {
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(platform::SceneManager::loadSceneNow(scene)) << scene;
    frames(1);
}

std::string GameTest::sceneName() { return platform::SceneManager::activeSceneName(); }

bool GameTest::waitForScene(const std::string& scene, int limit) {
    for (int i = 0; i < limit; ++i) {
        // Looks before running a frame, so a scene already there costs none. The pending check
        // keeps a scene about to be replaced from counting.
        if (sceneName() == scene && !platform::SceneManager::hasPendingLoad()) return true;
        frames(1);
    }
    return sceneName() == scene;
}

void GameTest::tapAt(platform::Vec2 point) {
    platform::Input::queuePress(point);
    // Press and release fall in different frames, so a tap takes two frames of game time; tests
    // that count frames must include them.
    frames(1);
    platform::Input::queueRelease(point);
    frames(1);
}

void GameTest::tap(const std::string& path) {
    platform::GameObject* object = find(path);
    ASSERT_NE(object, nullptr) << path;
    tapAt(platform::centerOf(*object));
}

platform::GameObject* GameTest::find(const std::string& path, bool includeInactive) {
    return platform::findObject(path, includeInactive);
}

platform::Text* GameTest::label(const std::string& path) {
    auto* object = find(path, true);
    return object ? object->getComponentInChildren<platform::Text>(true) : nullptr;
}

std::vector<std::string> GameTest::effects() {
    auto* controller = Brightfield::AudioController::Current();
    // Without a controller the list is empty, just as when no effect has been played.
    if (!controller || !controller->speakerSFX) return {};
    return controller->speakerSFX->oneShots();
}

void GameTest::setLanguage(const std::string& code) {
    platform::LocalizationManager::instance().setLanguage(code);
}
