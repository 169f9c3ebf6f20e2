#pragma once
// DialoguePresenter: what the dialogue shows of a row. It opens the box of the row's line
// type and reveals the text in it letter by letter (a tap finishes the reveal), brings in the
// speaker's figure and the mascot (dialogue_avatars.cpp), and plays a background change with
// its music (dialogue_background.cpp). It tells the runner when a reveal or a background
// change has ended. The scene's objects are the screen's fields.
#include <string>

#include "model/scenario.h"
#include "model/scenario_names.h"
#include "platform/base/math.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/ui/widgets.h"
#include "screens/story/dialogue_avatar.h"

namespace Brightfield {

class DialogueScreen;

class DialoguePresenter {
public:
    explicit DialoguePresenter(DialogueScreen& screen) : screen(screen) {}

    // Every figure shows the look it has in this game; every box is closed.
    void prepare();
    // Ends the reveal of the previous row (its text stays as far as it got).
    void stopReveal();
    // The speaker of a new row: the figure comes in, the name label and the facing follow.
    void ChangeAvatar(Speakers newSpeaker, DialogueMode mode);
    // Opens the boxes of the row's line type and starts the reveal of its text (Action rows
    // close every box; Answer rows change nothing).
    void show(const ScenarioData& row, DialogueMode mode);
    // Starts a background change to `name`.
    void changeBackground(const std::string& name);
    // A tap during a reveal or a background change: it finishes at once.
    void skip() { isSkipped = true; }

    bool IsTweening() const { return isTweening; }
    bool IsBoxTweening() const { return isBoxTweening; }
    bool IsSkipped() const { return isSkipped; }
    // The figure of the current speaker, or null.
    const DialogueAvatar* CurrentAvatar() const;

private:
    void prepareAvatars();
    void startReveal(const platform::Ref<platform::Text>& target, const std::string& key);
    platform::Routine displayText(platform::Ref<platform::Text> target, std::string text);
    platform::Routine panBackground(std::string name);
    void growSentenceBox(platform::Vec3 scale);

    DialogueScreen& screen;
    bool isTweening = false;     // a reveal or a background change is running
    bool isBoxTweening = false;  // the bubble is growing
    bool isSkipped = false;
    int avatar = -1;  // index into the screen's avatars of the current speaker
    platform::RoutineHandle DisplayText, PanBackground;
    // The extra box's text and shade as authored: beside the frame's icon, lightly shaded. A
    // focus row, which has no frame, centres them and shades its text darker.
    float framedExtraX = 0;
    platform::Color framedShade;
};

}  // namespace Brightfield
