#pragma once
// The start screen (scene Splash, the first of the program): starts the first visit,
// registers the device with the game server on its first frame, spins its loading indicator,
// and on Play waits for the connection before the language screen, registering again while
// the server does not answer.
#include <chrono>
#include <memory>

#include "platform/devices/camera.h"
#include "platform/ui/widgets.h"
#include "screens/common/base_screen.h"

namespace Brightfield {

class SplashScreen : public BaseScreen {
public:
    void Play();

    float splashTime = 2.0f;
    platform::Ref<platform::GameObject> loading;
    platform::Ref<platform::Button> play;
    platform::Ref<platform::GameObject> prompt;
    std::unique_ptr<platform::CameraTexture> webcamTexture;
    bool isCloudStarted = false;

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;
    void OnUpdate() override;
    bool WatchesIdle() const override { return false; }

private:
    // Wall-clock time between registrations while the server does not answer; longer than
    // a loopback or LAN server takes to answer, so an answer on its way is not cut short.
    static constexpr std::chrono::seconds RegisterRetryInterval{3};
    platform::Routine PlaySplash();
};

// The attract screen between players: starts a new visit and, after splashTime, goes to the
// language screen.
class FakeSplashScreen : public BaseScreen {
public:
    float splashTime = 2.0f;

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;
    bool WatchesIdle() const override { return false; }

private:
    platform::Routine PlaySplash();
};

// The screen the avatar screen's share button opens before any story: Play leads to the
// stories.
class FirstScreen : public BaseScreen {
public:
    void Play();
    void Back();

protected:
    void declare(platform::Fields& f) override;
};

}  // namespace Brightfield
