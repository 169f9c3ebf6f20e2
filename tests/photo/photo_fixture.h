#pragma once
// The photo tests run the real engine (offscreen, fixed step of 1/60 s) with the game's own
// content pack, a fresh session and a data folder of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/log.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"

class PhotoTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static void frames(int n) { platform::Engine::get().runFrames(n); }
    // Runs frames (giving the loopback servers a moment between them) until pred holds or
    // about 30 s have passed; a guard against hanging, not a timing assertion.
    static bool runUntil(const std::function<bool()>& pred);
    // Loads a scene of the content pack now and runs one frame, so its screen has started.
    static void load(const std::string& scene);
    static platform::GameObject* find(const std::string& path, bool includeInactive = false);
    // The log lines so far that contain text.
    static int logCount(const std::string& text);

    std::filesystem::path dataDir;
};
