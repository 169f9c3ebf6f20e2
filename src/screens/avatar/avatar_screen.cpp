/*
 * Fills the two avatar review screens from the choices held in Session and connects their buttons
 * to scene changes. Both screens pass their bound parts to SetUpAvatar, which reads the active
 * indices and looks up the flag and sport sprites in the AppData catalogues. AvatarScreen then
 * starts the capture and upload routine, while Avatar2Screen sends analytics instead. The scene
 * file reaches the button methods by the handler names registered in declare, so renaming one
 * there breaks the scenes that use it.
 */
#include "screens/avatar/avatar_screen.h"

#include "model/app_data.h"
#include "model/session.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/i18n/localization.h"
#include "platform/io/resources.h"
#include "services/audio_controller.h"
#include "text/language_manager_extension.h"

PLATFORM_SCREEN(Brightfield::AvatarScreen, "AvatarScreen");
PLATFORM_SCREEN(Brightfield::Avatar2Screen, "Avatar2Screen");

namespace Brightfield {

namespace {

// A missing image is passed over silently. An index outside the catalogue is logged and leaves the
// image with the sprite it already had; what only serves to name the catalogue in that log line.
void showEntry(platform::Image* image, const std::vector<std::string>& sprites, int32_t index,
               const char* what) {
    if (!image) return;
    if (const std::string* name = AppData::At(sprites, index))
        image->sprite = platform::Resources::sprite(*name);
    else
        platform::log(std::string("Avatar: ") + what + " index " + std::to_string(index) +
                      " is not in the catalogue");
}

}  // namespace

// Any of the three parts may be null and is then skipped, so a scene lacking one still shows the
// others.
void SetUpAvatar(Face* face, platform::Image* flag, platform::Image* sport) {
    if (face) {
        face->ShowOverlay(false);
        face->ShowBody(true);
        face->ShowHair(true);
        face->SetFaceIndex(Session::ActiveFaceIndex);
        face->SetSkinColor(Session::ActiveSkinColor);
        face->SetHairIndex(Session::ActiveHairIndex);
        face->SetFaceSnap(Session::ActiveFaceSnap);
        face->SetBodyIndex(Session::ActiveBodyIndex);
    }
    showEntry(flag, AppData::Flags(), Session::ActiveFlagIndex, "flag");
    showEntry(sport, AppData::Sports(), Session::ActiveSportIndex, "sport");
}

// ---- Avatar ----

void AvatarScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    f.bind("face", face);
    f.bind("flag", flag);
    f.bind("sport", sport);
    f.bind("mascotSentence", mascotSentence);
    f.bind("screenshotCanvas", screenshotCanvas);
    f.bind("screenshotTarget", screenshotTarget);
    f.bind("loading", loading);
    f.handler("Play", [this] { Play(); });
    f.handler("Share", [this] { Share(); });
    f.handler("Back", [this] { Back(); });
}

void AvatarScreen::OnStart() {
    BaseScreen::OnStart();
    if (auto* indicator = loading.get()) indicator->Hide();
    // The avatar must be complete before ProcessUpload starts below, since that routine waits only
    // for the end of the frame before it captures the panel.
    SetUpAvatar(face.get(), flag.get(), sport.get());
    StartTapHand(Session::IdleHintDelay);
    if (auto* label = mascotSentence.get())
        label->text = LanguageManagerExtension::GetTextValueSpecial(
            platform::LocalizationManager::instance(),
            Session::HasPlayedBefore ? "Mascot_Avatar2" : "Mascot_Avatar");
    startRoutine(ProcessUpload());
}

void AvatarScreen::Play() { Go("SFX_Next", Scenes::Story); }

// The first time through, the button leads to Scenes::First rather than to sharing;
// HasPlayedBefore decides.
void AvatarScreen::Share() { Go("SFX_Next", Session::HasPlayedBefore ? Scenes::Share : Scenes::First); }

void AvatarScreen::Back() { Go("SFX_Back", Scenes::Body); }

// ---- Avatar2 ----

void Avatar2Screen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    f.bind("face", face);
    f.bind("flag", flag);
    f.bind("sport", sport);
    f.bind("selectiveScreenshot", selectiveScreenshot);
    f.bind("mascotSentence", mascotSentence);
    f.handler("Share", [this] { Share(); });
    f.handler("Quit", [this] { Quit(); });
    f.handler("Back", [this] { Back(); });
}

void Avatar2Screen::OnStart() {
    BaseScreen::OnStart();
    SetUpAvatar(face.get(), flag.get(), sport.get());
    StartTapHand(Session::IdleHintDelay);
    if (auto* label = mascotSentence.get())
        label->text = LanguageManagerExtension::GetTextValueSpecial(platform::LocalizationManager::instance(),
                                                                    "Mascot_Avatar2");
    SendAnalytics();
}

// Share and Quit change the scene directly, without naming a sound; Back goes through Go with one.
void Avatar2Screen::Share() { ChangeScene(Scenes::Share); }
void Avatar2Screen::Quit() { ChangeScene(Scenes::FakeSplash); }
void Avatar2Screen::Back() { Go("SFX_Back", Scenes::FakeSplash); }

}  // namespace Brightfield
