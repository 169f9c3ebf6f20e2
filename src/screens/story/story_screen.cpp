/*
 * Greets the player with a letter-by-letter text, offers the stories as buttons and, after the
 * none choice, steps through a closing dialogue by taps. Two flags and a counter steer it:
 * isTweening marks a running reveal, isChoosing leaves taps to the buttons, and currentTextIndex
 * tells OnUpdate which closing line is due. Each reveal ends in a callback, which fills the list
 * or raises the counter, whether the text ran out or a tap cut it short.
 */
#include "screens/story/story_screen.h"

#include "model/app_data.h"
#include "model/session.h"
#include "platform/base/log.h"
#include "platform/base/utf.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "platform/i18n/localization.h"
#include "platform/io/resources.h"
#include "platform/ui/input.h"
#include "screens/common/idle_watch.h"
#include "services/audio_controller.h"
#include "text/language_manager_extension.h"

PLATFORM_SCREEN(Brightfield::StoryScreen, "StoryScreen");

namespace Brightfield {

namespace {

constexpr const char* kHidden = "<color=#00000000>";
// The "done for today" choice: a white button, its text kept this far in from its sides.
constexpr const char* kNoneButtonSprite = "btn_wide_white";
constexpr float kNoneLabelMargin = 120;

std::string localized(const std::string& key) {
    return LanguageManagerExtension::GetTextValueSpecial(platform::LocalizationManager::instance(), key);
}

// Switches the label's parent, so whatever surrounds the text there goes with it. An empty label
// is skipped, as on the first reveal, when targetTMP is not set yet.
void setParentActive(platform::Text* label, bool active) {
    if (label && label->gameObject().parent()) label->gameObject().parent()->setActive(active);
}

}  // namespace

void StoryScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    f.bind("itemTemplate", itemTemplate);
    f.bind("itemContainer", itemContainer);
    f.bind("sentence", sentence);
    f.bind("secondBubble", secondBubble);
    f.bind("secondSentence", secondSentence);
    f.bind("suggestion", suggestion);
    f.bind("mascot", mascot);
    f.bind("header", header);
    f.bind("firstText", firstText);
    f.bind("texts", texts);
    f.handler("Back", [this] { Back(); });
}

const std::string* StoryScreen::textKey(size_t index) const {
    if (index < texts.size()) return &texts[index];
    platform::log("StoryScreen: texts has no entry " + std::to_string(index));
    return nullptr;
}

void StoryScreen::OnStart() {
    BaseScreen::OnStart();
    AudioController::PlayBGM("BGM_Main");
    currentTextIndex = 0;
    if (auto* object = mascot.get()) object->setActive(true);
    // A first-time player gets firstText, a returning one texts[0]. The story buttons are made in
    // the callback, so they appear once the greeting is complete.
    const std::string* greeting = Session::HasPlayedBefore ? textKey(0) : &firstText;
    if (greeting)
        StartDisplayText(sentence, *greeting, [this] {
            PopulateItems();
            isChoosing = true;
        });
    if (auto* label = header.get()) label->text = localized("Instruction_Story");
    if (auto* object = secondBubble.get()) object->setActive(false);
}

void StoryScreen::StartDisplayText(platform::Ref<platform::Text> label, const std::string& key,
                                   std::function<void()> callback) {
    DisplayText = startRoutine(displayText(label, localized(key), std::move(callback)));
}

// Reveals one more letter per frame. Target, text and callback are kept in members, where
// StopDisplayText finds them if a tap ends the reveal early. An empty text goes straight to the
// callback.
platform::Routine StoryScreen::displayText(platform::Ref<platform::Text> label, std::string text,
                                           std::function<void()> callback) {
    isTweening = true;
    targetText = text;
    // The old label is hidden before the new one is shown: ChooseNone reuses sentence right after
    // the greeting, and the other order would leave it hidden.
    setParentActive(targetTMP.get(), false);
    targetTMP = label;
    setParentActive(label.get(), true);
    OnCompleteText = std::move(callback);
    if (auto* l = label.get()) l->text = kHidden + text + "</color>";
    UpdateFont();
    size_t length = platform::utf16Length(text);
    for (size_t n = 0; n < length; ++n) {
        // For "Hello" at n = 2 the label holds "He" followed by "llo" in a transparent colour.
        // Length and slices both count UTF-16 units, so n fits both.
        if (auto* l = label.get())
            l->text = platform::utf16Slice(text, 0, n) + kHidden + platform::utf16Slice(text, n) + "</color>";
        co_await platform::nextFrame();
    }
    if (auto* l = label.get()) l->text = text;
    isTweening = false;
    DisplayText.reset();
    if (OnCompleteText) OnCompleteText();
    // Tested after the callback, which may have raised the counter. The greeting leaves it at 0,
    // so no tap hint starts while the stories are offered.
    if (currentTextIndex >= 1) StartTapHand(2.0f);
}

// Stops the routine first so that it cannot write to the label again, then takes over its closing
// steps except the tap hint. Call it only while isTweening is true: OnCompleteText stays set after
// a reveal, and a further call would run it again.
void StoryScreen::StopDisplayText() {
    stopRoutine(DisplayText);
    DisplayText.reset();
    if (auto* l = targetTMP.get()) l->text = targetText;
    isTweening = false;
    if (OnCompleteText) OnCompleteText();
}

void StoryScreen::PopulateItems() {
    auto* templ = itemTemplate.get();
    auto* container = itemContainer.get();
    if (!templ || !container) {
        platform::log("StoryScreen: the item template or its container is missing");
        return;
    }
    const auto& packs = AppData::Scenarios();
    for (size_t i = 0; i < packs.size(); ++i) {
        platform::GameObject* copy = platform::instantiate(*templ, container);
        if (!copy) continue;
        copy->setName("Story" + std::to_string(i));
        copy->setActive(true);
        if (auto* label = copy->getComponentInChildren<platform::Text>(true))
            label->text = localized("Story_" + (packs[i].scenario ? packs[i].scenario->name : ""));
        if (auto* image = copy->getComponentInChildren<platform::Image>(true))
            image->sprite = platform::Resources::sprite(packs[i].btnSprite);
        // Captured by value, so each button keeps its own position in AppData::Scenarios; the
        // played mark and Session::ActiveStoryIndex use the same number.
        int index = static_cast<int>(i);
        // A story this visitor has already played in this visit carries a tick.
        if (platform::GameObject* badge = copy->find("Played"))
            badge->setActive(Session::StoryWasChosen(index));
        if (auto* button = copy->getComponentInChildren<platform::Button>(true))
            button->onClick.add(*this, [index] {
                AudioController::PlaySFX("SFX_Next");
                Session::ActiveStoryIndex = index;
                ChangeScene(Scenes::Lobby);
            });
    }
    if (Session::HasPlayedBefore) {
        if (platform::GameObject* copy = platform::instantiate(*templ, container)) {
            copy->setName("StoryNone");
            copy->setActive(true);
            // A plain white button with the text centred: no story picture, no arrow.
            if (auto* label = copy->getComponentInChildren<platform::Text>(true)) {
                label->text = localized("Story_None");
                if (auto color = platform::Color::fromHex("#0068A6")) label->color = *color;
                label->rect().anchoredPosition.x = 0;
                label->rect().sizeDelta.x = -kNoneLabelMargin;
            }
            if (auto* image = copy->getComponentInChildren<platform::Image>(true))
                image->sprite = platform::Resources::sprite(kNoneButtonSprite);
            if (auto* button = copy->getComponentInChildren<platform::Button>(true))
                button->onClick.add(*this, [this] { ChooseNone(); });
        }
    }
    UpdateFont();
}

// Leaves choosing mode so that OnUpdate takes the taps again. The counter goes from 0 to 1 here
// and to 2 when the reply is complete, which is where OnUpdate picks up.
void StoryScreen::ChooseNone() {
    if (auto* label = header.get()) label->text.clear();
    AudioController::PlaySFX("SFX_Next");
    isChoosing = false;
    currentTextIndex += 1;
    if (auto* object = itemContainer.get()) object->setActive(false);
    if (const std::string* key = textKey(1))
        StartDisplayText(sentence, *key, [this] { currentTextIndex += 1; });
}

void StoryScreen::OnUpdate() {
    BaseScreen::OnUpdate();
    if (!platform::Input::pointerDown() || IdleWatch::HoldsTaps()) return;
    // A tap during a reveal only completes it; the return keeps the same tap from also moving on
    // to the next line.
    if (isTweening) {
        AudioController::PlaySFX("SFX_Next");
        StopDisplayText();
        return;
    }
    if (isChoosing) return;
    AudioController::PlaySFX("SFX_Next");
    CancelTapHand();
    // At 2 a tap brings the second bubble, whose reveal ends at 3; at 3 it brings the suggestion,
    // which ends at 4; at 4 the next tap leaves the screen.
    if (currentTextIndex == 2) {
        const std::string* second = textKey(2);
        const std::string* reply = textKey(1);
        if (!second || !reply) return;
        if (auto* object = secondBubble.get()) object->setActive(true);
        StartDisplayText(secondSentence, *second, [this] { currentTextIndex += 1; });
        // The reveal hides the parent of the previous label, here sentence, so it is turned on
        // again to keep the first reply in view.
        setParentActive(sentence.get(), true);
        if (auto* label = sentence.get()) label->text = localized(*reply);
    } else if (currentTextIndex == 3) {
        const std::string* key = textKey(3);
        if (!key) return;
        if (auto* object = mascot.get()) object->setActive(false);
        if (auto* object = secondBubble.get()) object->setActive(false);
        setParentActive(sentence.get(), false);
        StartDisplayText(suggestion, *key, [this] { currentTextIndex += 1; });
    } else if (currentTextIndex >= 4) {
        ChangeScene(Scenes::Avatar2);
    }
}

void StoryScreen::Back() { Go("SFX_Back", Scenes::Avatar); }

}  // namespace Brightfield
