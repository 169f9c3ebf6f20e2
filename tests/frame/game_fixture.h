#pragma once
// Game tests run the real engine (offscreen, fixed step of 1/60 s) on the small content pack
// of tests/fixtures/frame_content: its catalogue, localization table, scenes and templates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/core/engine.h"
#include "platform/ui/widgets.h"
#include "screens/common/base_screen.h"

// A screen for tests: records its start and offers the protected parts of BaseScreen.
class FrameProbeScreen : public Brightfield::BaseScreen {
public:
    static inline std::vector<std::string> journal;
    bool readyAtStart = false;
    void StartHint(float delay) { StartTapHand(delay); }
    void CancelHint() { CancelTapHand(); }
    bool HintRunning() const { return static_cast<bool>(ShowTapHand); }
    platform::GameObject* Hand() const { return tapHand.get(); }
    int beforeChanges = 0;

protected:
    void OnStart() override;
    void BeforeSceneChanged() override { ++beforeChanges; }
};

// A screen with only the standard handlers, for scenes that other parts of the game build.
class FrameStubScreen : public Brightfield::BaseScreen {
protected:
    void declare(platform::Fields& f) override;
};

class GameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static void frames(int n) { platform::Engine::get().runFrames(n); }
    // Loads a scene now and runs one frame, so its screen has started.
    static void load(const std::string& scene);
    static std::string sceneName();
    // Runs frames until the scene is loaded (at most `limit` frames); true when it is.
    static bool waitForScene(const std::string& scene, int limit = 600);
    // Press and release at the centre of an active object, through hit-testing.
    static void tap(const std::string& path);
    // Press and release at a canvas point.
    static void tapAt(platform::Vec2 point);
    static platform::GameObject* find(const std::string& path, bool includeInactive = false);
    static platform::Text* label(const std::string& path);
    // Effect names played so far through the audio controller's effect source.
    static std::vector<std::string> effects();
    // Switches the localization manager to a language code (as a screen start would).
    static void setLanguage(const std::string& code);
};
