#include "screens/story/dialogue_screen.h"

#include <random>

#include "screens/common/face.h"
#include "model/app_data.h"
#include "services/audio_controller.h"
#include "model/session.h"
#include "screens/common/widgets.h"
#include "platform/i18n/localization.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "screens/story/answer_behaviour.h"
#include "screens/story/dialogue_reveal.h"
#include "services/online/partner_inbox.h"
#include "text/language_manager_extension.h"

PLATFORM_SCREEN(Brightfield::DialogueScreen, "DialogueScreen");

namespace Brightfield {

using platform::GameObject;
using platform::Ref;
using platform::Text;

platform::Ref<DialogueScreen> DialogueScreen::screen;

namespace {

// The box of a label is its parent object.
GameObject* boxOf(const Ref<Text>& label) {
    return label ? label->gameObject().parent() : nullptr;
}

platform::Image* boxImage(const Ref<Text>& label) {
    GameObject* box = boxOf(label);
    return box ? box->getComponent<platform::Image>() : nullptr;
}

void setBoxActive(const Ref<Text>& label, bool active) {
    if (GameObject* box = boxOf(label)) box->setActive(active);
}

std::string localized(const std::string& key) {
    return LanguageManagerExtension::GetTextValueSpecial(platform::LocalizationManager::instance(),
                                                         key);
}

platform::Color withAlpha(platform::Color c, float a) {
    c.a = a;
    return c;
}

}  // namespace

void DialogueScreen::Avatar::declare(platform::Fields& f) {
    f.bind("display", display);
    f.bind("speaker", speaker,
           {{"None", Speakers::None}, {"Athlete", Speakers::Athlete},
            {"Stranger", Speakers::Stranger}, {"Uncle", Speakers::Uncle},
            {"Woman", Speakers::Woman}, {"Coach", Speakers::Coach}, {"You", Speakers::You}});
    f.bind("color", color);
    f.bind("face", face);
    f.bind("normal", normal);
}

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
    f.handler("Next", [this] { Next(); });
    f.handler("Back", [this] { Back(); });
    f.handler("QuitAction", [this] { QuitAction(); });
    f.handler("ReturnAction", [this] { ReturnAction(); });
    f.handler("Menu", [this] { Menu(); });
    f.handler("FakeSplash", [this] { FakeSplash(); });
}

const DialogueScreen::Avatar* DialogueScreen::CurrentAvatar() const {
    if (avatar < 0 || static_cast<size_t>(avatar) >= avatars.size()) return nullptr;
    return &avatars[static_cast<size_t>(avatar)];
}

// ---------------------------------------------------------------------------------------
// Start

void DialogueScreen::OnStart() {
    BaseScreen::OnStart();
    screen = Ref<DialogueScreen>(this);
    isConsequence = false;

    Session::MarkStoryChosen(Session::ActiveStoryIndex);
    if (Session::IsMultiplayer) {
        selfId = PartnerInbox::Current().ID();
        Session::MultiplayerSessionsTaken += 1;
    } else {
        Session::SoloSessionsTaken += 1;
    }
    if (loading) loading->Hide();

    const ScenarioPack* pack = AppData::At(AppData::Scenarios(), Session::ActiveStoryIndex);
    if (pack) scenario = pack->scenario;
    if (header && scenario) header->text = localized("Header_" + scenario->name);

    prepareAvatars();

    for (const auto* label : {&speaker, &sentence, &title, &extra, &mascotSpeech})
        setBoxActive(*label, false);
    if (promptPanel) promptPanel->setActive(false);

    if (!pack || !scenario) {
        stop("story " + std::to_string(Session::ActiveStoryIndex) + " is not in the catalogue");
    } else if (scenario->dataArray.empty()) {
        stop("story sheet " + scenario->name + " has no rows");
    } else {
        RunScenario(scenario->dataArray.front());
    }

    SendAnalytics();
}

void DialogueScreen::OnUpdate() {
    BaseScreen::OnUpdate();
    checkInboxTimer();
}

void DialogueScreen::OnDestroyed() {
    if (screen.get() == this) screen.reset();
    BaseScreen::OnDestroyed();
}

void DialogueScreen::stop(const std::string& fault) {
    platform::log("Dialogue stopped: " + fault);
    isStopped = true;
    isAnswer = false;
}

// ---------------------------------------------------------------------------------------
// One row

void DialogueScreen::restartTapHint() {
    CancelTapHand();
    StartTapHand(tapHintDelay);
}

void DialogueScreen::RunScenario(const ScenarioData& content) {
    if (isStopped) return;
    // 1. No hint and no reveal of the previous row goes on.
    if (ShowTapHand) CancelTapHand();
    if (DisplayText) {
        stopRoutine(DisplayText);
        isTweening = false;   // the stopped reveal cannot clear it any more
    }
    DisplayText.reset();

    // 2. The row and its names.
    current = &content;
    auto rowSpeaker = ParseSpeakers(content.speaker);
    if (!rowSpeaker) {
        stop(DescribeRow(*scenario, content) + ": speaker \"" + content.speaker +
             "\" is not a speaker name");
        return;
    }
    auto mode = ParseDialogueMode(content.type);
    if (!mode) {
        stop(DescribeRow(*scenario, content) + ": type \"" + content.type +
             "\" is not a line type");
        return;
    }

    // 3. Rows of the local player's role are announced to the partner.
    announce(content, *rowSpeaker);

    // 4.-6.
    clearAnswers();
    ChangeAvatar(content, *rowSpeaker, *mode);
    if (tapHand) tapHand->setActive(false);

    // 7. The consequence part begins once.
    if (!isConsequence && StartsConsequence(content.stringcode)) {
        isConsequence = true;
        AudioController::StopBGM();
        AudioController::PlaySFX("SFX_Interrupt");
    }

    // 8. The answer just chosen: its score is recorded and it is not shown.
    if (isAnswer) {
        auto score = ParseScore(content.score);
        if (!score) {
            stop(DescribeRow(*scenario, content) + ": score \"" + content.score +
                 "\" is not a whole number");
            return;
        }
        Session::AnswersTaken.push_back(*score);
        isAnswer = false;
        if (!Session::IsMultiplayer) Next();
    } else {
        // 9. Shown by its type.
        showByMode(content, *mode);
    }

    // 10.
    UpdateFont();
}

void DialogueScreen::startReveal(const Ref<Text>& target, const std::string& key) {
    DisplayText = startRoutine(displayText(target, localized(key)));
}

void DialogueScreen::showByMode(const ScenarioData& row, DialogueMode mode) {
    auto show = [&](bool speakerBox, bool sentenceBox, bool titleBox, bool extraBox,
                    bool mascotBubble) {
        setBoxActive(speaker, speakerBox);
        setBoxActive(sentence, sentenceBox);
        setBoxActive(title, titleBox);
        setBoxActive(extra, extraBox);
        setBoxActive(mascotSpeech, mascotBubble);
    };
    auto speakerAlpha = [&](float a) {
        if (speaker) speaker->color = withAlpha(speaker->color, a);
        if (auto* image = boxImage(speaker)) image->color = withAlpha(image->color, a);
    };
    auto extraBox = [&](const platform::SpritePtr& sprite, platform::Color color) {
        if (auto* image = boxImage(extra)) {
            image->sprite = sprite;
            image->color = color;
        }
        if (extra) extra->color = platform::Color::white();
        startReveal(extra, row.stringcode);
    };
    auto bubble = [&](const platform::SpritePtr& sprite) {
        speakerAlpha(1);
        if (auto* image = boxImage(sentence)) image->sprite = sprite;
        startReveal(sentence, row.stringcode);
    };
    const platform::Color opaque = platform::Color::white();

    switch (mode) {
    case DialogueMode::Title:
        show(false, false, true, false, false);
        // The hint starts at once (before the reveal, which restarts it when it ends).
        StartTapHand(tapHintDelay);
        startReveal(title, row.stringcode);
        break;
    case DialogueMode::Description:
        show(true, false, false, false, true);
        speakerAlpha(0);
        startReveal(mascotSpeech, row.stringcode);
        break;
    case DialogueMode::Explanation:
        show(false, false, false, true, false);
        extraBox(sprConsequenceBox, opaque);
        break;
    case DialogueMode::Consequence:
        show(false, false, false, true, false);
        extraBox(sprExplanationBox, opaque);
        break;
    case DialogueMode::Focus:
        show(false, false, false, true, false);
        extraBox(nullptr, platform::Color{0, 0, 0, 0});
        break;
    case DialogueMode::Speech:
        show(true, true, false, false, false);
        bubble(sprSpeechBox);
        break;
    case DialogueMode::Question:
        show(true, true, false, false, false);
        bubble(sprQuestionBox);
        break;
    case DialogueMode::Thought:
        show(true, true, false, false, false);
        bubble(sprThoughtBox);
        break;
    case DialogueMode::Narration:
        show(true, true, false, false, false);
        bubble(sprNarrationBox);
        break;
    case DialogueMode::Answer:
        break;
    case DialogueMode::Action:
        show(false, false, false, false, false);
        runAction(row);
        break;
    }
}

void DialogueScreen::runAction(const ScenarioData& row) {
    ActionCommand command = ParseAction(row.content);
    switch (command.kind) {
    case ActionCommand::Kind::Background:
        PanBackground = startRoutine(panBackground(command.argument));
        break;
    case ActionCommand::Kind::Quit:
        Session::HasPlayedBefore = true;
        AudioController::PlaySFX("SFX_Next");
        ChangeScene(Scenes::Rating);
        break;
    case ActionCommand::Kind::Nothing:
        break;
    case ActionCommand::Kind::Unknown:
        platform::log(row.content);
        break;
    case ActionCommand::Kind::Error:
        stop(DescribeRow(*scenario, row) + ": command \"" + row.content + "\" has no argument");
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Text reveal

platform::Routine DialogueScreen::displayText(Ref<Text> target, std::string text) {
    RevealText reveal(std::move(text));
    isTweening = true;
    size_t n = 0;
    if (target) target->text = reveal.Markup(0);

    // An avatar or bubble entrance finishes first.
    while (isBoxTweening) co_await platform::frames(std::max(1, textDisplayDelay));

    while (n < reveal.Length() && !isSkipped) {
        if (target) target->text = reveal.Markup(n);
        co_await platform::nextFrame();
        ++n;
    }

    if (target) target->text = reveal.Text();
    isSkipped = false;
    isTweening = false;

    if (current && current->type == "Question")
        createAnswers();
    else
        restartTapHint();
}

// ---------------------------------------------------------------------------------------
// Taps

void DialogueScreen::Next() {
    // 1.
    if (ShowTapHand) CancelTapHand();
    // 2. A tap during a reveal (or a background change) only finishes it.
    if (isTweening) {
        isSkipped = true;
        return;
    }
    if (isStopped || !current) return;
    // 3., 4.
    AudioController::PlaySFX("SFX_Next");
    runTapStep(NextOnTap(*scenario, *current, Session::IsMultiplayer, Session::ActiveRole,
                         randomIndex));
}

void DialogueScreen::runTapStep(const TapStep& step) {
    switch (step.kind) {
    case TapStepKind::Question:
        break;
    case TapStepKind::Run:
        RunScenario(*step.row);
        if (step.hideLoading && loading) loading->Hide();
        break;
    case TapStepKind::WaitForPartnerAnswer:
        consumePartnerRow("Waiting for partner's answer");
        break;
    case TapStepKind::WaitForPartnerAction:
        consumePartnerRow("Waiting for partner's action");
        break;
    case TapStepKind::Error:
        stop(step.error);
        break;
    }
}

void DialogueScreen::consumePartnerRow(const char* waitingText) {
    if (nextPackage.empty()) {
        platform::log(waitingText);
        if (loading) loading->Show();
        return;
    }
    std::string code = std::move(nextPackage.front());
    nextPackage.pop_front();
    const ScenarioData* row = scenario->FindRow(code);
    if (!row) {
        stop("story sheet " + scenario->name + ": the partner's row \"" + code +
             "\" is not in the sheet (after " + DescribeRow(*scenario, *current) + ")");
        return;
    }
    RunScenario(*row);
    if (loading) loading->Hide();
}

// ---------------------------------------------------------------------------------------
// Answers

void DialogueScreen::createAnswers() {
    AudioController::PlaySFX("SFX_Choice");
    AnswerList answers = QuestionAnswers(*scenario, *current);
    for (const ScenarioData* row : answers.rows) CreateAnswer(*row);
    if (!answers.error.empty()) {
        stop(answers.error);
        return;
    }
    UpdateFont();
}

void DialogueScreen::CreateAnswer(const ScenarioData& content) {
    if (!answerTemplate) {
        platform::log("Dialogue: the scene has no answer template");
        return;
    }
    GameObject* parent = answerContainer ? answerContainer.get() : nullptr;
    GameObject* button = platform::instantiate(*answerTemplate, parent);
    if (!button) return;
    button->setName("Answer" + std::to_string(activeAnswers.size()));
    button->setActive(true);
    if (auto* label = button->getComponentInChildren<Text>(true))
        label->text = localized(content.stringcode);
    auto* behaviour = button->getComponent<AnswerBehaviour>();
    if (!behaviour) {
        platform::log("Dialogue: the answer template has no AnswerBehaviour");
        platform::destroy(*button);
        return;
    }
    const ScenarioData* row = scenario->FindRow(content.stringcode);
    behaviour->next = row ? *row : content;
    activeAnswers.emplace_back(behaviour);
}

void DialogueScreen::ClearAnswers() {
    if (DialogueScreen* s = screen.get()) s->clearAnswers();
}

void DialogueScreen::clearAnswers() {
    for (auto& answer : activeAnswers)
        if (answer) platform::destroy(answer->gameObject());
    activeAnswers.clear();
}

void DialogueScreen::NextScenario(const ScenarioData& content) {
    DialogueScreen* s = screen.get();
    if (!s || !s->scenario || s->isStopped) return;
    AudioController::PlaySFX("SFX_Next");
    // The sheet's own row (the button holds a copy of it).
    const ScenarioData* row = s->scenario->FindRow(content.stringcode);
    if (!row) {
        s->stop("story sheet " + s->scenario->name + ": answer \"" + content.stringcode +
                "\" is not in the sheet");
        return;
    }
    s->isAnswer = true;
    s->RunScenario(*row);
}

// ---------------------------------------------------------------------------------------
// Quit prompt, menu, attract screen

void DialogueScreen::Back() {
    AudioController::PlaySFX("SFX_PopUp");
    if (promptPanel) promptPanel->setActive(true);
}

void DialogueScreen::QuitAction() {
    Session::HasPlayedBefore = true;
    AudioController::PlaySFX("SFX_Next");
    ChangeScene(Scenes::Story);
}

void DialogueScreen::ReturnAction() {
    if (promptPanel) promptPanel->setActive(false);
}

}  // namespace Brightfield
