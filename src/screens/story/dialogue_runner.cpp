/*
 * Walks the story sheet one row at a time and turns a tap, a chosen answer, a partner's row or a
 * finished background change into the next row. Each of these goes through run(), which checks the
 * row, clears the old answer buttons and hands the row to the presenter. The walk then rests until
 * the presenter reports back or the player taps. begin() must come first, since it sets the sheet
 * that the other steps search. A fault ends in stop(), after which run, tap and chooseAnswer do
 * nothing.
 */
#include "screens/story/dialogue_runner.h"

#include "model/app_data.h"
#include "model/session.h"
#include "platform/base/log.h"
#include "platform/core/scene.h"
#include "platform/i18n/localization.h"
#include "screens/common/widgets.h"
#include "screens/story/answer_behaviour.h"
#include "screens/story/dialogue_screen.h"
#include "services/audio_controller.h"
#include "text/language_manager_extension.h"

namespace Brightfield {

using platform::GameObject;
using platform::Text;

namespace {

std::string localized(const std::string& key) {
    return LanguageManagerExtension::GetTextValueSpecial(platform::LocalizationManager::instance(), key);
}

}  // namespace

void DialogueRunner::begin() {
    isConsequence = false;
    const ScenarioPack* pack = AppData::At(AppData::Scenarios(), Session::ActiveStoryIndex);
    // Shared ownership keeps the sheet alive for the whole walk, which matters because current is
    // a bare pointer to one of its rows.
    if (pack) scenario = pack->scenario;
    if (screen.header && scenario) screen.header->text = localized("Header_" + scenario->name);
    if (!pack || !scenario) {
        stop("story " + std::to_string(Session::ActiveStoryIndex) + " is not in the catalogue");
    } else if (scenario->dataArray.empty()) {
        stop("story sheet " + scenario->name + " has no rows");
    } else {
        run(scenario->dataArray.front());
    }
}

void DialogueRunner::stop(const std::string& fault) {
    platform::log("Dialogue stopped: " + fault);
    isStopped = true;
    isAnswer = false;
}

void DialogueRunner::run(const ScenarioData& content) {
    if (isStopped) return;
    // No hint and no reveal of the previous row goes on.
    if (screen.ShowTapHand) screen.CancelTapHand();
    // Must happen before current changes: a reveal still running would end later and report to
    // revealEnded as if it were the new row's.
    screen.presenter.stopReveal();

    // Only the address is kept, so content has to be a row of the sheet and not a temporary copy.
    current = &content;
    // Speaker and type are both checked before announce(), so a row with a bad name in either is
    // not sent to the partner.
    auto rowSpeaker = ParseSpeakers(content.speaker);
    if (!rowSpeaker) {
        stop(DescribeRow(*scenario, content) + ": speaker \"" + content.speaker + "\" is not a speaker name");
        return;
    }
    auto mode = ParseDialogueMode(content.type);
    if (!mode) {
        stop(DescribeRow(*scenario, content) + ": type \"" + content.type + "\" is not a line type");
        return;
    }

    announce(content, *rowSpeaker);

    // The previous row's answers go; the speaker comes in; the hint waits for the new row.
    clearAnswers();
    screen.presenter.ChangeAvatar(*rowSpeaker, *mode);
    if (screen.tapHand) screen.tapHand->setActive(false);

    // The consequence part begins once: the music stops for its sound.
    if (!isConsequence && StartsConsequence(content.stringcode)) {
        isConsequence = true;
        AudioController::StopBGM();
        AudioController::PlaySFX("SFX_Interrupt");
    }

    if (isAnswer) {
        // The answer just chosen: its score is recorded and it is not shown. Solo play goes
        // straight on; in partner play the question's boxes stay until the player taps.
        auto score = ParseScore(content.score);
        if (!score) {
            stop(DescribeRow(*scenario, content) + ": score \"" + content.score + "\" is not a whole number");
            return;
        }
        Session::AnswersTaken.push_back(*score);
        // Cleared before Next(), which in solo play runs the following row inside this call; left
        // set, it would have that row scored as a second answer.
        isAnswer = false;
        if (!Session::IsMultiplayer) screen.Next();
    } else if (*mode == DialogueMode::Action) {
        screen.presenter.show(content, *mode);
        runAction(content);
    } else {
        screen.presenter.show(content, *mode);
    }

    // The new texts take the language's font.
    screen.UpdateFont();
}

void DialogueRunner::announce(const ScenarioData& row, Speakers rowSpeaker) {
    // Rows of the local player's role are the partner's cue; questions are not (the chosen
    // answer is).
    if (!Session::IsMultiplayer || row.type == "Question" || rowSpeaker == Speakers::None ||
        rowSpeaker != Session::ActiveRole)
        return;
    screen.partner.announce(row.stringcode);
}

// An unknown command is only logged and the dialogue can go on, while a command without its
// argument stops it.
void DialogueRunner::runAction(const ScenarioData& row) {
    ActionCommand command = ParseAction(row.content);
    switch (command.kind) {
        case ActionCommand::Kind::Background:
            screen.presenter.changeBackground(command.argument);
            break;
        case ActionCommand::Kind::Quit:
            Session::HasPlayedBefore = true;
            AudioController::PlaySFX("SFX_Next");
            DialogueScreen::ChangeScene(Scenes::Rating);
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

void DialogueRunner::revealEnded() {
    if (current && current->type == "Question") {
        createAnswers();
    } else {
        // Cancelling first makes the delay count from the end of the reveal, also on a title row,
        // whose hint was already started.
        screen.CancelTapHand();
        screen.StartTapHand(screen.tapHintDelay);
    }
}

void DialogueRunner::backgroundEnded() {
    const ScenarioData* row = current ? scenario->FindRow(current->next) : nullptr;
    if (!row) {
        stop(current ? DescribeRow(*scenario, *current) + ": next names no row \"" + current->next + "\""
                     : std::string("no row to follow the background change"));
        return;
    }
    run(*row);
}

void DialogueRunner::tap() {
    if (isStopped || !current) return;
    AudioController::PlaySFX("SFX_Next");
    runTapStep(
        NextOnTap(*scenario, *current, Session::IsMultiplayer, Session::ActiveRole, screen.randomIndex));
}

void DialogueRunner::runTapStep(const TapStep& step) {
    switch (step.kind) {
        // A tap does not answer a question; the answer buttons lead on through chooseAnswer.
        case TapStepKind::Question:
            break;
        case TapStepKind::Run:
            run(*step.row);
            if (step.hideLoading && screen.loading) screen.loading->Hide();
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

// Takes one queued row, or shows the waiting line when the queue is empty. The wait does not
// block: current stays as it is, so once a row has arrived the next tap starts again from the same
// place and can find it.
void DialogueRunner::consumePartnerRow(const char* waitingText) {
    auto code = screen.partner.takeNext();
    if (!code) {
        platform::log(waitingText);
        // The partner's turn: the waiting line shows and the tap hint goes, nothing to tap.
        screen.CancelTapHand();
        if (screen.loading) screen.loading->Show();
        return;
    }
    const ScenarioData* row = scenario->FindRow(*code);
    if (!row) {
        stop("story sheet " + scenario->name + ": the partner's row \"" + *code +
             "\" is not in the sheet (after " + DescribeRow(*scenario, *current) + ")");
        return;
    }
    run(*row);
    if (screen.loading) screen.loading->Hide();
}

void DialogueRunner::createAnswers() {
    AudioController::PlaySFX("SFX_Choice");
    AnswerList answers = QuestionAnswers(*scenario, *current);
    for (const ScenarioData* row : answers.rows) CreateAnswer(*row);
    // Buttons are made for the rows that were returned even when an error came with them; after
    // the stop, chooseAnswer ignores a press on them.
    if (!answers.error.empty()) {
        stop(answers.error);
        return;
    }
    screen.UpdateFont();
}

void DialogueRunner::CreateAnswer(const ScenarioData& content) {
    if (!screen.answerTemplate) {
        platform::log("Dialogue: the scene has no answer template");
        return;
    }
    GameObject* parent = screen.answerContainer ? screen.answerContainer.get() : nullptr;
    GameObject* button = platform::instantiate(*screen.answerTemplate, parent);
    if (!button) return;
    // Counts from Answer0 for each question, because clearAnswers() empties the list whenever a
    // new row is run.
    button->setName("Answer" + std::to_string(activeAnswers.size()));
    button->setActive(true);
    if (auto* label = button->getComponentInChildren<Text>(true)) label->text = localized(content.stringcode);
    // clearAnswers() reaches a button through its AnswerBehaviour, so one without it is destroyed
    // at once; nothing here would remove it later.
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

void DialogueRunner::clearAnswers() {
    for (auto& answer : activeAnswers)
        if (answer) platform::destroy(answer->gameObject());
    activeAnswers.clear();
}

// The row is looked up again because run() destroys the buttons and keeps the row's address; with
// a button's own copy, current could be left pointing at freed memory.
void DialogueRunner::chooseAnswer(const ScenarioData& content) {
    if (!scenario || isStopped) return;
    AudioController::PlaySFX("SFX_Next");
    // The sheet's own row (the button holds a copy of it).
    const ScenarioData* row = scenario->FindRow(content.stringcode);
    if (!row) {
        stop("story sheet " + scenario->name + ": answer \"" + content.stringcode + "\" is not in the sheet");
        return;
    }
    // Tells run() to record the score and not show the row; set only after the lookup has
    // succeeded, just before the call.
    isAnswer = true;
    run(*row);
}

}  // namespace Brightfield
