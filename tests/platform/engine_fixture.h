#pragma once
// Every engine test starts from an empty world on the offscreen renderer with a fixed step
// of 1/60 s, and content from the fixtures folder.
#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/io/resources.h"
#include "platform/sdl/engine_start.h"

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Log::setQuiet(true);
        auto& e = platform::Engine::get();
        if (!e.started()) {
            platform::EngineOptions o;
            o.headless = true;
            o.fixedStep = 1.0 / 60;
            ASSERT_TRUE(platform::startEngine(o));
        }
        e.resetForTests();
        platform::Resources::setRoots({BF_TEST_FIXTURES});
        platform::Log::clear();
    }
    void TearDown() override { platform::Engine::get().resetForTests(); }
    static void frames(int n) { platform::Engine::get().runFrames(n); }
};
