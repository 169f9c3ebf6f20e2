#pragma once
// DialogueScreen: the screen of the Dialogue scene. It plays the selected story sheet one row
// at a time: the row's speaker slides in, its text is revealed letter by letter in the box of
// its line type, questions offer answer buttons whose scores are recorded, taps follow the
// sheet's links and role branches, Action rows change the background (with its music) or end
// the story. In partner play it announces the local player's rows through the partner inbox
// and takes the partner's rows from it.
//
// A sheet fault (a link to a missing row, a speaker or type that is not a name, a score that
// is not a number, a command without its argument) stops the dialogue at that row with one
// log line naming the sheet and the row; the quit prompt still works.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "screens/common/base_screen.h"
#include "platform/base/color.h"
#include "platform/io/json.h"
#include "platform/io/resources.h"
#include "platform/core/routine.h"
#include "platform/ui/widgets.h"
#include "model/scenario.h"
#include "model/scenario_names.h"
#include "model/scenario_rules.h"

namespace Brightfield {

class AnswerBehaviour;
class Face;
class Loading;

class DialogueScreen : public BaseScreen {
public:
    // One speaker figure of the scene.
    struct Avatar {
        platform::Ref<platform::GameObject> display;   // the whole figure
        Speakers speaker = Speakers::None;             // whom it stands for
        platform::Color color = platform::Color::white();   // tint of the speaker box
        platform::Ref<Face> face;                      // a player's composited look
        platform::Ref<platform::GameObject> normal;    // the figure's own drawn look
        void declare(platform::Fields& f);
    };

    // ---- set in the scene ----
    platform::Ref<platform::Text> sentence, speaker, title, extra, mascotSpeech, header;
    platform::Ref<platform::GameObject> answerTemplate;
    platform::Ref<platform::GameObject> answerContainer;
    platform::SpritePtr sprConsequenceBox, sprExplanationBox;
    platform::SpritePtr sprQuestionBox, sprThoughtBox, sprNarrationBox, sprSpeechBox;
    platform::Ref<platform::GameObject> promptPanel;
    platform::Ref<Loading> loading;
    platform::Ref<platform::Image> imgBackground;
    std::vector<Avatar> avatars;
    platform::Ref<platform::GameObject> mascot;
    int32_t panBackgroundTime = 2;       // seconds of a background change
    float newSpeakerTweenTime = 1.0f;    // seconds of an avatar or bubble entrance
    int32_t textDisplayDelay = 1;        // frames between looks while a bubble grows
    float tapHintDelay = 2.0f;           // seconds before the tap hint shows
    float checkFrequency = 5.0f;         // seconds between partner inbox checks
    float inboxTimeout = 20.0f;          // seconds after which an unanswered call is given up

    // Picks the answer played on the partner's behalf in solo play (uniform by default).
    RandomIndex randomIndex;

    DialogueScreen();

    // The running dialogue screen (empty when none runs).
    static platform::Ref<DialogueScreen> screen;

    // ---- buttons and taps ----
    void Next();                 // the tap on the dialogue
    void Back();                 // opens the quit prompt
    void QuitAction();           // the prompt's confirm: back to the story list
    void ReturnAction();         // the prompt's cancel: the dialogue goes on

    // ---- answers ----
    // Runs a chosen answer row on the running screen (its score is recorded).
    static void NextScenario(const ScenarioData& content);
    static void ClearAnswers();

    // ---- partner inbox ----
    void OnInboxLoaded(const platform::Json& reply);
    void OnGetNextSpeech(const std::string& messageId, const platform::Json& data);

    // ---- state, read-only ----
    const Scenario* Sheet() const { return scenario.get(); }
    const ScenarioData* Current() const { return current; }
    bool IsTweening() const { return isTweening; }
    bool IsBoxTweening() const { return isBoxTweening; }
    bool IsSkipped() const { return isSkipped; }
    bool IsConsequence() const { return isConsequence; }
    bool IsBusy() const { return isBusy; }
    // True once a sheet fault has stopped the dialogue.
    bool IsStopped() const { return isStopped; }
    const Avatar* CurrentAvatar() const;
    const std::vector<platform::Ref<AnswerBehaviour>>& ActiveAnswers() const {
        return activeAnswers;
    }
    const std::deque<std::string>& NextPackage() const { return nextPackage; }
    const std::vector<std::string>& MessageIds() const { return messageIds; }

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroyed() override;

private:
    void RunScenario(const ScenarioData& content);
    void CreateAnswer(const ScenarioData& content);
    void clearAnswers();
    void showByMode(const ScenarioData& row, DialogueMode mode);
    void runAction(const ScenarioData& row);
    void createAnswers();
    void runTapStep(const TapStep& step);
    void consumePartnerRow(const char* waitingText);
    void restartTapHint();
    void startReveal(const platform::Ref<platform::Text>& target, const std::string& key);
    // Logs the fault and stops the dialogue where it is.
    void stop(const std::string& fault);

    platform::Routine displayText(platform::Ref<platform::Text> target, std::string text);
    platform::Routine panBackground(std::string name);

    // Speaker avatars.
    void prepareAvatars();
    void ChangeAvatar(const ScenarioData& content, Speakers newSpeaker, DialogueMode mode);
    void growSentenceBox(platform::Vec3 scale);

    // Partner play.
    void announce(const ScenarioData& row, Speakers rowSpeaker);
    void checkInboxTimer();
    // Sends the first of `outgoingTriggers` ("Next" triggers not yet stored).
    void sendTrigger();
    platform::Routine CheckInbox(platform::Json reply);

    std::shared_ptr<const Scenario> scenario;
    const ScenarioData* current = nullptr;
    bool isAnswer = false;
    bool isTweening = false;
    bool isBoxTweening = false;
    bool isSkipped = false;
    bool isConsequence = false;
    bool isStopped = false;
    int avatar = -1;   // index into avatars of the current speaker, or -1
    std::vector<platform::Ref<AnswerBehaviour>> activeAnswers;
    platform::RoutineHandle DisplayText, PanBackground;

    std::deque<std::string> nextPackage;
    std::deque<platform::Json> outgoingTriggers;   // the first is being sent or sent again
    bool triggerInFlight = false;
    uint64_t triggerSerial = 0;   // answers to an earlier send are passed over
    std::vector<std::string> messageIds;
    bool isBusy = false;
    float currentTime = 0;
    float busyTime = 0;   // seconds the current call has been in flight
    std::string selfId;
};

}  // namespace Brightfield
