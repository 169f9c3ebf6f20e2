#pragma once
// DialogueRunner: the walk through the story sheet. It runs a row (announcing the local
// player's rows to the partner, recording the score of a chosen answer), decides the step a
// tap leads to by the sheet's rules (scenario_rules.h), takes the partner's rows from the
// partner turns where the sheet gives the step to the partner, makes the answer buttons of a
// question and stops the dialogue at a sheet fault. The presenter shows each row; the runner
// hears from it when a reveal or a background change has ended.
#include <memory>
#include <string>
#include <vector>

#include "model/scenario.h"
#include "model/scenario_names.h"
#include "model/scenario_rules.h"
#include "platform/core/ref.h"

namespace Brightfield {

class AnswerBehaviour;
class DialogueScreen;

class DialogueRunner {
public:
    explicit DialogueRunner(DialogueScreen& screen) : screen(screen) {}

    // Takes the selected story and runs its first row (or stops when there is none).
    void begin();
    // Runs one row of the sheet.
    void run(const ScenarioData& content);
    // A tap after the row's reveal: the step the sheet leads to.
    void tap();
    // A chosen answer: the sheet's row of that answer runs and its score is recorded.
    void chooseAnswer(const ScenarioData& content);
    void clearAnswers();

    // The presenter's news: the reveal of the current row has ended; a background change
    // has ended (the row's `next` follows).
    void revealEnded();
    void backgroundEnded();

    // Logs the fault and stops the dialogue where it is.
    void stop(const std::string& fault);

    const Scenario* Sheet() const { return scenario.get(); }
    const ScenarioData* Current() const { return current; }
    bool IsConsequence() const { return isConsequence; }
    bool IsStopped() const { return isStopped; }
    const std::vector<platform::Ref<AnswerBehaviour>>& ActiveAnswers() const { return activeAnswers; }

private:
    void announce(const ScenarioData& row, Speakers rowSpeaker);
    void runAction(const ScenarioData& row);
    void runTapStep(const TapStep& step);
    void consumePartnerRow(const char* waitingText);
    void createAnswers();
    void CreateAnswer(const ScenarioData& content);

    DialogueScreen& screen;
    std::shared_ptr<const Scenario> scenario;
    const ScenarioData* current = nullptr;
    bool isAnswer = false;       // the row being run is the answer just chosen
    bool isConsequence = false;  // the consequence part of the story has begun
    bool isStopped = false;
    std::vector<platform::Ref<AnswerBehaviour>> activeAnswers;
};

}  // namespace Brightfield
