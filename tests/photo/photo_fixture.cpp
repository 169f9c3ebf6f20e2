/*
 * Brings the process-wide engine, settings, camera and session to a known state before a photo
 * test, and steps frames while a test waits. The engine is started once per process and only reset
 * after that, so SetUp must undo what the last test left. A waiting scene change is applied before
 * the engine reset, and the log is cleared last, so log checks start from an empty log.
 */
#include "photo_fixture.h"

#include <unistd.h>

#include <cstdlib>

#include <chrono>
#include <thread>

#include "model/app_data.h"
#include "model/session.h"
#include "platform/core/scene.h"
#include "platform/devices/camera.h"
#include "platform/i18n/localization.h"
#include "platform/io/device.h"
#include "platform/io/resources.h"
#include "platform/io/settings.h"
#include "platform/sdl/engine_start.h"

void PhotoTest::SetUp() {
    platform::Log::setQuiet(getenv("BF_TEST_LOG") == nullptr);
    auto& engine = platform::Engine::get();
    if (!engine.started()) {
        platform::EngineOptions o;
        o.headless = true;
        o.fixedStep = 1.0 / 60;
        ASSERT_TRUE(platform::startEngine(o));
    }
    // A scene change asked for by the previous test would otherwise land in this one.
    if (platform::SceneManager::hasPendingLoad()) platform::SceneManager::applyPendingLoad();
    engine.resetForTests();
    platform::Resources::setRoots({BF_BUILT_CONTENT, BF_SOURCE_CONTENT});
    platform::Resources::clearCache();
    Brightfield::AppData::SetContentDir(BF_SOURCE_CONTENT);
    ASSERT_TRUE(
        platform::LocalizationManager::instance().load(std::string(BF_SOURCE_CONTENT) + "/localization.csv"));
    platform::LocalizationManager::instance().setLanguage("en");
    Brightfield::Session::ResetAll();
    platform::Settings::setCurrent({});
    platform::Cameras::configure("synthetic");
    platform::Cameras::setSynthetic({});
    // The process id keeps parallel runs apart. A parameterised test's name holds a slash, as in
    // Name/0, so the path can be two levels deep.
    dataDir = std::filesystem::temp_directory_path() /
              ("bf_photo_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    platform::Device::setDataPath(dataDir);
    platform::Log::clear();
}

void PhotoTest::TearDown() {
    if (platform::SceneManager::hasPendingLoad()) platform::SceneManager::applyPendingLoad();
    platform::Engine::get().resetForTests();
    std::filesystem::remove_all(dataDir);
}

bool PhotoTest::runUntil(const std::function<bool()>& pred) {
    // The first 10 rounds don't sleep and the other 2990 sleep 10 ms each, 29.9 s in all. pred is
    // asked before the first frame and once more on return, so it must stay true once it holds.
    for (int i = 0; i < 3000 && !pred(); ++i) {
        frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(i < 10 ? 0 : 10));
    }
    return pred();
}

void PhotoTest::load(const std::string& scene) {
    ASSERT_TRUE(platform::SceneManager::loadSceneNow(scene)) << scene;
    frames(1);
}

platform::GameObject* PhotoTest::find(const std::string& path, bool includeInactive) {
    return platform::findObject(path, includeInactive);
}

int PhotoTest::logCount(const std::string& text) {
    int n = 0;
    for (const auto& line : platform::Log::lines()) n += line.find(text) != std::string::npos;
    return n;
}
