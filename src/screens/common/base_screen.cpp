/*
 * Gives the screens their common start, scene change, tap hint and analytics send. On start the
 * player's language is restored before the labels get its font, and the object is given an
 * IdleWatch if it has none. ChangeScene tells the current screen first and only then loads the new
 * scene. The tap hint is a routine whose handle stays in ShowTapHand while it waits, so that it
 * can be cancelled.
 */
#include "screens/common/base_screen.h"

#include <set>
#include <string>

#include "model/analytics_record.h"
#include "model/app_data.h"
#include "model/session.h"
#include "platform/animation/tween.h"
#include "platform/base/log.h"
#include "platform/base/strings.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/i18n/localization.h"
#include "platform/ui/widgets.h"
#include "screens/common/idle_watch.h"
#include "screens/common/menu_pop_up.h"
#include "services/audio_controller.h"
#include "services/share/analytics.h"
#include "services/share/image_uploader.h"

namespace Brightfield {

namespace {

// An avatar link that arrives after its screen has gone is reported by the screen showing then.
const bool visitRecordSenderSet = [] {
    // Set once during static initialisation; the bool exists only to make that happen. The screen
    // is looked up when the sender runs, not captured, and without a ready screen nothing is sent.
    ImageUploader::VisitRecordSender() = [] {
        if (BaseScreen::IsReady()) {
            if (BaseScreen* screen = BaseScreen::Instance()) screen->SendAnalytics();
        }
    };
    return true;
}();

}  // namespace

void BaseScreen::declare(platform::Fields& f) {
    Singleton<BaseScreen>::declare(f);
    f.bind("tapHand", tapHand);
    f.handler("Menu", [this] { Menu(); });
    f.handler("FakeSplash", [this] { FakeSplash(); });
}

void BaseScreen::OnStart() {
    Singleton<BaseScreen>::OnStart();
    SetReady(true);
    // Must come before UpdateFont below, which picks the font from the current language. With no
    // language chosen yet the current one stays.
    if (!Session::ActiveLanguage.empty())
        platform::LocalizationManager::instance().setLanguage(Session::ActiveLanguage);
    if (auto* hand = tapHand.get()) {
        hand->setActive(false);
        // The bounce is started once and loops without end, so showing the hint later takes only
        // setActive(true). Each way moves 10 units in half a second.
        platform::tween::moveBy(*hand, {0, 10, 0}, 0.5f)
            .ease(platform::Ease::InCubic)
            .loops(-1, platform::LoopType::Yoyo);
    }
    UpdateFont();
    // A watch already on the object is reused, so one screen never runs two countdowns.
    auto* watch = gameObject().getComponent<IdleWatch>();
    if (!watch) watch = &gameObject().addComponent<IdleWatch>();
    watch->watching = WatchesIdle();
}

void BaseScreen::ChangeScene(Scenes scene) {
    BaseScreen* screen = Instance();
    if (!screen) return;
    screen->BeforeSceneChanged();
    platform::SceneManager::loadScene(SceneName(scene));
}

void BaseScreen::UpdateFont() {
    // The catalogue is searched by the English name in lower case, so "Arabic" is looked up as
    // "arabic".
    std::string name =
        platform::lower(platform::LocalizationManager::instance().currentLanguage().englishName);
    const LanguageData* data = AppData::GetLanguageData(name);
    if (!data) {
        // Reported once per language: the labels keep their fonts.
        static std::set<std::string> reported;
        if (reported.insert(name).second)
            platform::log("UpdateFont: the catalogue has no language \"" + name + "\"");
    }
    // The direction is set even when the catalogue lacks the language; only the font needs its
    // entry. Labels created after this call need another one.
    bool rtl = Session::IsArabic();
    for (platform::Text* label : platform::findObjectsOfType<platform::Text>(true)) {
        if (data) label->font = data->font;
        label->rtl = rtl;
    }
}

platform::Routine BaseScreen::showTapHand(float delay) {
    float elapsed = 0;
    // A delay of zero or less shows the hand without waiting a frame. Otherwise whole frame times
    // are added up, so the hand can come up to one frame late.
    while (elapsed < delay) {
        co_await platform::nextFrame();
        elapsed += platform::Time::deltaTime();
    }
    if (auto* hand = tapHand.get()) hand->setActive(true);
    ShowTapHand.reset();
}

void BaseScreen::StartTapHand(float delay) { ShowTapHand = startRoutine(showTapHand(delay)); }

void BaseScreen::CancelTapHand() {
    stopRoutine(ShowTapHand);
    ShowTapHand.reset();
    // Stopping the routine is not enough: once the delay has passed it has ended and the hand is
    // already on screen.
    if (auto* hand = tapHand.get()) hand->setActive(false);
}

void BaseScreen::SendAnalytics() {
    AnalyticsData record = BuildAnalyticsRecord(AppData::Instance(), Session::TotalTimePlayed());
    // The callback uses no screen, so the scene may change before the reply comes, as LeaveVisit
    // does right after this call.
    Analytics::UploadData(Session::AnalyticsURL, std::move(record), [](bool success) {
        platform::log(std::string("Upload Analytics: ") + (success ? "Success" : "Fail"));
    });
    platform::log("Score " + std::to_string(TruncatedMean(Session::AnswersTaken)));
}

void BaseScreen::Menu() {
    platform::log("Open Menu");
    MenuPopUp::Appear("", "");
}

void BaseScreen::FakeSplash() { Go("SFX_Back", Scenes::FakeSplash); }

void BaseScreen::Go(const char* sound, Scenes scene) {
    if (sound) AudioController::PlaySFX(sound);
    ChangeScene(scene);
}

}  // namespace Brightfield
