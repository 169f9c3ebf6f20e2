// The Dialogue scene's screen: its fields and handlers, and the start of a visit, which sets
// up the three parts (runner, presenter, partner turns) and runs the first row.
#include "screens/story/dialogue_screen.h"

#include <random>

#include "model/app_data.h"
#include "model/session.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/i18n/localization.h"
#include "screens/common/face.h"
#include "screens/common/widgets.h"
#include "services/audio_controller.h"
#include "services/online/partner_inbox.h"
#include "text/language_manager_extension.h"

PLATFORM_SCREEN(Brightfield::DialogueScreen, "DialogueScreen");

namespace Brightfield {

using platform::Ref;

// The visit in progress. The static NextScenario() and ClearAnswers() reach the runner through it
// and do nothing while it is empty.
platform::Ref<DialogueScreen> DialogueScreen::screen;

void DialogueAvatar::declare(platform::Fields& f) {
    f.bind("display", display);
    f.bind("speaker", speaker,
           {{"None", Speakers::None},
            {"Athlete", Speakers::Athlete},
            {"Stranger", Speakers::Stranger},
            {"Uncle", Speakers::Uncle},
            {"Woman", Speakers::Woman},
            {"Coach", Speakers::Coach},
            {"You", Speakers::You}});
    f.bind("color", color);
    f.bind("face", face);
    f.bind("normal", normal);
}

// The index is uniform from 0 to count - 1: for 3 it is 0, 1 or 2. count must be at least 1,
// because for 0 the subtraction wraps round to the largest size_t. The engine is static, so it is
// seeded once and carries on through later visits.
DialogueScreen::DialogueScreen() {
    randomIndex = [](size_t count) -> size_t {
        static std::mt19937 engine{std::random_device{}()};
        return std::uniform_int_distribution<size_t>(0, count - 1)(engine);
    };
}

void DialogueScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    f.bind("sentence", sentence);
    f.bind("speaker", speaker);
    f.bind("title", title);
    f.bind("extra", extra);
    f.bind("mascotSpeech", mascotSpeech);
    f.bind("header", header);
    f.bind("answerTemplate", answerTemplate);
    f.bind("answerContainer", answerContainer);
    f.bind("sprConsequenceBox", sprConsequenceBox);
    f.bind("sprExplanationBox", sprExplanationBox);
    f.bind("sprQuestionBox", sprQuestionBox);
    f.bind("sprThoughtBox", sprThoughtBox);
    f.bind("sprNarrationBox", sprNarrationBox);
    f.bind("sprSpeechBox", sprSpeechBox);
    f.bind("promptPanel", promptPanel);
    f.bind("loading", loading);
    f.bind("imgBackground", imgBackground);
    f.bind("avatars", avatars);
    f.bind("mascot", mascot);
    f.bind("panBackgroundTime", panBackgroundTime);
    f.bind("newSpeakerTweenTime", newSpeakerTweenTime);
    f.bind("textDisplayDelay", textDisplayDelay);
    f.bind("tapHintDelay", tapHintDelay);
    f.bind("checkFrequency", checkFrequency);
    f.bind("inboxTimeout", inboxTimeout);
    f.bind("roleBanner", roleBanner);
    f.bind("roleBannerTime", roleBannerTime);
    f.handler("Next", [this] { Next(); });
    f.handler("Back", [this] { Back(); });
    f.handler("QuitAction", [this] { QuitAction(); });
    f.handler("ReturnAction", [this] { ReturnAction(); });
    f.handler("Menu", [this] { Menu(); });
    f.handler("FakeSplash", [this] { FakeSplash(); });
}

// The order counts. What the first row can touch is ready before runner.begin() runs it: the
// static reference, the partner turns that may have to announce it, and the boxes whose authored
// look prepare() records.
void DialogueScreen::OnStart() {
    BaseScreen::OnStart();
    screen = Ref<DialogueScreen>(this);

    Session::MarkStoryChosen(Session::ActiveStoryIndex);
    std::string selfId;
    if (Session::IsMultiplayer) {
        selfId = PartnerInbox::Current().ID();
        Session::MultiplayerSessionsTaken += 1;
    } else {
        Session::SoloSessionsTaken += 1;
    }
    if (loading) loading->Hide();

    // A partner's row that comes in ends the wait for it (the player taps to go on).
    const ScenarioPack* pack = AppData::At(AppData::Scenarios(), Session::ActiveStoryIndex);
    // The sheet's name serves as the room. It is empty when the story is not in the catalogue, and
    // runner.begin() below then stops the dialogue.
    partner.begin(Session::IsMultiplayer, pack && pack->scenario ? pack->scenario->name : std::string(),
                  selfId, checkFrequency, inboxTimeout,
                  [this](platform::Routine routine) { startRoutine(std::move(routine)); });
    partner.onArrived = [this] {
        // A row that comes in while the waiting line is hidden stays in the queue and changes
        // nothing on screen; a later tap can take it.
        if (!loading || !loading->gameObject().activeSelf()) return;
        loading->Hide();
        // The wait is over: the hint shows the player to tap on.
        StartTapHand(tapHintDelay);
    };

    presenter.prepare();
    if (promptPanel) promptPanel->setActive(false);
    if (roleBanner) roleBanner->setActive(false);
    // Runs beside the first row, not before it: the dialogue does not wait for the banner to
    // close.
    if (Session::IsMultiplayer) startRoutine(ShowRoleBanner());
    runner.begin();

    SendAnalytics();
}

void DialogueScreen::OnUpdate() {
    BaseScreen::OnUpdate();
    partner.update(platform::Time::deltaTime());
}

void DialogueScreen::OnDestroyed() {
    // Another DialogueScreen may have taken the reference in its own OnStart by now, and must not
    // lose it because this one goes.
    if (screen.get() == this) screen.reset();
    BaseScreen::OnDestroyed();
}

// Also called by the runner after a chosen answer in solo play, where it moves on to the following
// row without a tap.
void DialogueScreen::Next() {
    // The hint has done its work once the player taps.
    if (ShowTapHand) CancelTapHand();
    // A tap during a reveal (or a background change) only finishes it.
    if (presenter.IsTweening()) {
        // Only sets a flag; a running reveal ends itself and then reports to the runner, so its
        // answers or hint still appear.
        presenter.skip();
        return;
    }
    runner.tap();
}

void DialogueScreen::NextScenario(const ScenarioData& content) {
    if (DialogueScreen* s = screen.get()) s->runner.chooseAnswer(content);
}

void DialogueScreen::ClearAnswers() {
    if (DialogueScreen* s = screen.get()) s->runner.clearAnswers();
}

// Only opens the prompt. Nothing here pauses the dialogue behind it, so a running reveal or
// partner check goes on.
void DialogueScreen::Back() {
    AudioController::PlaySFX("SFX_PopUp");
    if (promptPanel) promptPanel->setActive(true);
}

// The sheet's own quit command sets the same flag but leads to Scenes::Rating.
void DialogueScreen::QuitAction() {
    Session::HasPlayedBefore = true;
    AudioController::PlaySFX("SFX_Next");
    ChangeScene(Scenes::Story);
}

void DialogueScreen::ReturnAction() {
    if (promptPanel) promptPanel->setActive(false);
}

}  // namespace Brightfield
