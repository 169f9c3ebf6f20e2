/*
 * Runs the screens shown before and between visits. The splash starts a visit, registers the
 * device on its first update, and on Play waits out splashTime and then the server connection
 * before it changes to the language screen. The fake splash starts a visit too but moves on by
 * time alone, with no look at the connection. The first screen only leads on to the stories or
 * back to the avatar.
 */
#include "screens/start/splash_screen.h"

#include <chrono>

#include "model/new_visit.h"
#include "model/session.h"
#include "platform/core/registry.h"
#include "platform/i18n/localization.h"
#include "screens/common/widgets.h"
#include "services/online/nakama_service.h"

PLATFORM_SCREEN(Brightfield::SplashScreen, "SplashScreen");
PLATFORM_SCREEN(Brightfield::FakeSplashScreen, "FakeSplashScreen");
PLATFORM_SCREEN(Brightfield::FirstScreen, "FirstScreen");

namespace Brightfield {

void SplashScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    f.bind("splashTime", splashTime);
    f.bind("loading", loading);
    f.bind("play", play);
    f.bind("prompt", prompt);
    f.handler("Play", [this] { Play(); });
}

void SplashScreen::OnStart() {
    BaseScreen::OnStart();
    webcamTexture = std::make_unique<platform::CameraTexture>();
    Session::ActiveLanguage = platform::LocalizationManager::instance().currentLanguage().code;
    StartNewVisit();
    if (auto* spinner = loading.get()) SpinForever(*spinner);
}

void SplashScreen::OnUpdate() {
    BaseScreen::OnUpdate();
    // The flag lets the rest run on the first update only; later registrations come from
    // PlaySplash().
    if (isCloudStarted) return;
    isCloudStarted = true;
    if (webcamTexture) webcamTexture->stop();
    NakamaService::RegisterDevice();
}

void SplashScreen::Play() {
    if (auto* object = prompt.get()) object->setActive(false);
    startRoutine(PlaySplash());
}

platform::Routine SplashScreen::PlaySplash() {
    co_await platform::seconds(splashTime);
    // A server that is down at start may come up later: while there is no connection the
    // device registers again every few seconds of wall-clock time (a network wait, whatever
    // the game clock does), so the splash goes on as soon as the server answers.
    using Clock = std::chrono::steady_clock;
    // OnUpdate() has already registered once, so the first repeat waits a full interval: with the
    // defaults of 2 s and 3 s, about 5 s after Play.
    auto nextTry = Clock::now() + RegisterRetryInterval;
    while (!NakamaService::IsConnected()) {
        if (Clock::now() >= nextTry) {
            NakamaService::RegisterDevice();
            nextTry = Clock::now() + RegisterRetryInterval;
        }
        // The connection is tested again each frame, while registering keeps to its interval;
        // without this yield the loop would hold up the frame.
        co_await platform::nextFrame();
    }
    ChangeScene(Scenes::Language);
}

void FakeSplashScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    f.bind("splashTime", splashTime);
}

void FakeSplashScreen::OnStart() {
    BaseScreen::OnStart();
    StartNewVisit();
    startRoutine(PlaySplash());
}

platform::Routine FakeSplashScreen::PlaySplash() {
    co_await platform::seconds(splashTime);
    ChangeScene(Scenes::Language);
}

void FirstScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    f.handler("Play", [this] { Play(); });
    f.handler("Back", [this] { Back(); });
}

void FirstScreen::Play() { Go("SFX_Next", Scenes::Story); }
void FirstScreen::Back() { Go("SFX_Back", Scenes::Avatar); }

}  // namespace Brightfield
