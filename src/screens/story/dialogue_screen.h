#pragma once
// DialogueScreen: the screen of the Dialogue scene. It plays the selected story sheet one row
// at a time: the row's speaker slides in, its text is revealed letter by letter in the box of
// its line type, questions offer answer buttons whose scores are recorded, taps follow the
// sheet's links and role branches, Action rows change the background (with its music) or end
// the story. In partner play it announces the local player's rows through the partner inbox
// and takes the partner's rows from it.
//
// The screen holds the scene's objects and settings and the buttons' handlers; three parts do
// the work:
//   DialogueRunner     which row comes next, the answers and their scores (dialogue_runner.h)
//   DialoguePresenter  the boxes, the reveal, the speakers' figures and the background
//                      (dialogue_presenter.h)
//   PartnerTurns       the partner's turns through the inbox (dialogue_partner_turns.h)
//
// A sheet fault (a link to a missing row, a speaker or type that is not a name, a score that
// is not a number, a command without its argument) stops the dialogue at that row with one
// log line naming the sheet and the row; the quit prompt still works.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "model/scenario.h"
#include "model/scenario_names.h"
#include "model/scenario_rules.h"
#include "platform/base/color.h"
#include "platform/core/routine.h"
#include "platform/io/json.h"
#include "platform/io/resources.h"
#include "platform/ui/widgets.h"
#include "screens/common/base_screen.h"
#include "screens/story/dialogue_avatar.h"
#include "screens/story/dialogue_partner_turns.h"
#include "screens/story/dialogue_presenter.h"
#include "screens/story/dialogue_runner.h"

namespace Brightfield {

class AnswerBehaviour;
class Loading;

class DialogueScreen : public BaseScreen {
public:
    // One speaker figure of the scene.
    using Avatar = DialogueAvatar;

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
    int32_t panBackgroundTime = 2;     // seconds of a background change
    float newSpeakerTweenTime = 1.0f;  // seconds of an avatar or bubble entrance
    int32_t textDisplayDelay = 1;      // frames between looks while a bubble grows
    float tapHintDelay = 2.0f;         // seconds before the tap hint shows
    float checkFrequency = 5.0f;       // seconds between partner inbox checks
    float inboxTimeout = 20.0f;        // seconds after which an unanswered call is given up

    // Partner play: the banner that names both players' roles, and for how many seconds.
    platform::Ref<platform::GameObject> roleBanner;
    float roleBannerTime = 5.0f;

    // Picks the answer played on the partner's behalf in solo play (uniform by default).
    RandomIndex randomIndex;

    DialogueScreen();

    // The running dialogue screen (empty when none runs).
    static platform::Ref<DialogueScreen> screen;

    // ---- buttons and taps ----
    void Next();          // the tap on the dialogue
    void Back();          // opens the quit prompt
    void QuitAction();    // the prompt's confirm: back to the story list
    void ReturnAction();  // the prompt's cancel: the dialogue goes on

    // ---- answers ----
    // Runs a chosen answer row on the running screen (its score is recorded).
    static void NextScenario(const ScenarioData& content);
    static void ClearAnswers();

    // ---- state, read-only ----
    const Scenario* Sheet() const { return runner.Sheet(); }
    const ScenarioData* Current() const { return runner.Current(); }
    bool IsTweening() const { return presenter.IsTweening(); }
    bool IsBoxTweening() const { return presenter.IsBoxTweening(); }
    bool IsSkipped() const { return presenter.IsSkipped(); }
    bool IsConsequence() const { return runner.IsConsequence(); }
    // A partner-inbox call is in flight.
    bool IsBusy() const { return partner.Busy(); }
    // True once a sheet fault has stopped the dialogue.
    bool IsStopped() const { return runner.IsStopped(); }
    const Avatar* CurrentAvatar() const { return presenter.CurrentAvatar(); }
    const std::vector<platform::Ref<AnswerBehaviour>>& ActiveAnswers() const {
        return runner.ActiveAnswers();
    }
    // Partner play: {the own role, the partner's role}, speaker names of the story's roles.
    static std::vector<std::string> RoleNames();

    // The partner's rows received and not played yet, oldest first.
    const std::deque<std::string>& NextPackage() const { return partner.Queued(); }
    // Ids of the inbox messages handled in this visit, in the order read.
    const std::vector<std::string>& MessageIds() const { return partner.Seen(); }

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroyed() override;

private:
    // Shows the role banner for roleBannerTime seconds (dialogue_role_banner.cpp).
    platform::Routine ShowRoleBanner();

    friend class DialogueRunner;
    friend class DialoguePresenter;

    DialogueRunner runner{*this};
    DialoguePresenter presenter{*this};
    PartnerTurns partner;
};

}  // namespace Brightfield
