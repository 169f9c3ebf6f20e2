// The boxes of the dialogue and the letter-by-letter reveal of their texts. The figures are
// in dialogue_avatars.cpp, the background change in dialogue_background.cpp.
#include "screens/story/dialogue_presenter.h"

#include <algorithm>

#include "platform/i18n/localization.h"
#include "screens/story/dialogue_reveal.h"
#include "screens/story/dialogue_screen.h"
#include "text/language_manager_extension.h"

namespace Brightfield {

using platform::GameObject;
using platform::Ref;
using platform::Text;

namespace {

// The box of a label is its parent object.
GameObject* boxOf(const Ref<Text>& label) { return label ? label->gameObject().parent() : nullptr; }

platform::Image* boxImage(const Ref<Text>& label) {
    GameObject* box = boxOf(label);
    return box ? box->getComponent<platform::Image>() : nullptr;
}

void setBoxActive(const Ref<Text>& label, bool active) {
    if (GameObject* box = boxOf(label)) box->setActive(active);
}

std::string localized(const std::string& key) {
    return LanguageManagerExtension::GetTextValueSpecial(platform::LocalizationManager::instance(), key);
}

platform::Color withAlpha(platform::Color c, float a) {
    c.a = a;
    return c;
}

// The shade behind the extra box's text: its sibling of that name.
GameObject* shadeOf(const Ref<Text>& label) {
    GameObject* box = boxOf(label);
    return box ? box->find("Shade") : nullptr;
}

// How opaque a focus row's shade is: enough for white text over the busiest background.
constexpr float kFocusShadeAlpha = 0.82f;

}  // namespace

// Reads the extra box's text position and its shade colour as the scene holds them, so it must run
// before the first show(), which overwrites both.
void DialoguePresenter::prepare() {
    prepareAvatars();
    for (const auto* label :
         {&screen.speaker, &screen.sentence, &screen.title, &screen.extra, &screen.mascotSpeech})
        setBoxActive(*label, false);
    if (screen.extra) framedExtraX = screen.extra->rect().anchoredPosition.x;
    if (GameObject* shade = shadeOf(screen.extra))
        if (auto* image = shade->getComponent<platform::Image>()) framedShade = image->color;
}

// A stopped routine does not reach the end of displayText, so revealEnded is not called for the
// row that was cut off and no answers are made for it late. If the flag stayed true, the next tap
// would be taken for a skip and not for a step.
void DialoguePresenter::stopReveal() {
    if (DisplayText) {
        screen.stopRoutine(DisplayText);
        isTweening = false;  // the stopped reveal cannot clear it any more
    }
    DisplayText.reset();
}

void DialoguePresenter::startReveal(const Ref<Text>& target, const std::string& key) {
    DisplayText = screen.startRoutine(displayText(target, localized(key)));
}

void DialoguePresenter::show(const ScenarioData& row, DialogueMode mode) {
    auto& s = screen;
    // Every call states all five boxes, so no box of the previous row's layout stays open.
    auto open = [&](bool speakerBox, bool sentenceBox, bool titleBox, bool extraBox, bool mascotBubble) {
        setBoxActive(s.speaker, speakerBox);
        setBoxActive(s.sentence, sentenceBox);
        setBoxActive(s.title, titleBox);
        setBoxActive(s.extra, extraBox);
        setBoxActive(s.mascotSpeech, mascotBubble);
    };
    // Hides the name label and its box by transparency while the object stays active. Description
    // rows use 0, so bubble() has to set 1 again, or the name would stay invisible in the speech
    // that follows.
    auto speakerAlpha = [&](float a) {
        if (s.speaker) s.speaker->color = withAlpha(s.speaker->color, a);
        if (auto* image = boxImage(s.speaker)) image->color = withAlpha(image->color, a);
    };
    // A null sprite stands for the frameless look. With the text authored at x = 40, an
    // explanation puts text and shade at 40 and gives the shade its authored colour; a focus row
    // puts both at 0 and uses that colour at alpha 0.82. Position and colour are written on each
    // call, because a framed row that follows a focus row needs the authored values back.
    auto extraBox = [&](const platform::SpritePtr& sprite, platform::Color color) {
        if (auto* image = boxImage(s.extra)) {
            image->sprite = sprite;
            image->color = color;
        }
        const bool framed = sprite != nullptr;
        const float x = framed ? framedExtraX : 0;
        if (s.extra) {
            s.extra->color = platform::Color::white();
            s.extra->rect().anchoredPosition.x = x;
        }
        if (GameObject* shade = shadeOf(s.extra)) {
            shade->rect().anchoredPosition.x = x;
            if (auto* image = shade->getComponent<platform::Image>())
                image->color = framed ? framedShade : withAlpha(framedShade, kFocusShadeAlpha);
        }
        startReveal(s.extra, row.stringcode);
    };
    auto bubble = [&](const platform::SpritePtr& sprite) {
        speakerAlpha(1);
        if (auto* image = boxImage(s.sentence)) image->sprite = sprite;
        startReveal(s.sentence, row.stringcode);
    };
    const platform::Color opaque = platform::Color::white();

    switch (mode) {
        case DialogueMode::Title:
            open(false, false, true, false, false);
            // The hint starts at once (before the reveal, which restarts it when it ends).
            s.StartTapHand(s.tapHintDelay);
            startReveal(s.title, row.stringcode);
            break;
        case DialogueMode::Description:
            open(true, false, false, false, true);
            speakerAlpha(0);
            startReveal(s.mascotSpeech, row.stringcode);
            break;
        case DialogueMode::Explanation:
        case DialogueMode::Consequence:
        case DialogueMode::Focus:
            // The explanation box wears the consequence frame and the other way round; a focus
            // line has no frame at all.
            open(false, false, false, true, false);
            if (mode == DialogueMode::Focus) extraBox(nullptr, platform::Color{0, 0, 0, 0});
            else
                extraBox(mode == DialogueMode::Explanation ? s.sprConsequenceBox : s.sprExplanationBox,
                         opaque);
            break;
        case DialogueMode::Speech:
        case DialogueMode::Question:
        case DialogueMode::Thought:
        case DialogueMode::Narration:
            open(true, true, false, false, false);
            bubble(mode == DialogueMode::Speech     ? s.sprSpeechBox
                   : mode == DialogueMode::Question ? s.sprQuestionBox
                   : mode == DialogueMode::Thought  ? s.sprThoughtBox
                                                    : s.sprNarrationBox);
            break;
        // No box changes and no reveal starts, so revealEnded does not follow for this row.
        case DialogueMode::Answer:
            break;
        case DialogueMode::Action:
            open(false, false, false, false, false);
            break;
    }
}

// Shows one more unit each frame: for "Hi" the label holds Markup(0), a frame later Markup(1), and
// a frame after that the plain text. A tap sets isSkipped, which ends the loop at its next check;
// a tap during the bubble's entrance is remembered and takes effect once the entrance is over.
// Target and text are taken by value because the routine outlives the call that started it.
platform::Routine DialoguePresenter::displayText(Ref<Text> target, std::string text) {
    RevealText reveal(std::move(text));
    isTweening = true;
    size_t n = 0;
    if (target) target->text = reveal.Markup(0);

    // An avatar or bubble entrance finishes first.
    while (isBoxTweening) co_await platform::frames(std::max(1, screen.textDisplayDelay));

    while (n < reveal.Length() && !isSkipped) {
        if (target) target->text = reveal.Markup(n);
        co_await platform::nextFrame();
        ++n;
    }

    if (target) target->text = reveal.Text();
    isSkipped = false;
    isTweening = false;
    // Comes after both flags are cleared: revealEnded makes the answers or starts the hint, and a
    // tap from then on must count as a step, not as a skip.
    screen.runner.revealEnded();
}

}  // namespace Brightfield
