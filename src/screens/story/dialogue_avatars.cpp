// The speakers' figures of the dialogue: the player's own figure shows the player's face,
// in partner play every other figure shows the partner's; a new speaker slides in from the
// side while the bubble grows towards it; the mascot comes in for descriptions.
#include "model/session.h"
#include "platform/animation/tween.h"
#include "platform/i18n/localization.h"
#include "screens/common/face.h"
#include "screens/story/dialogue_presenter.h"
#include "screens/story/dialogue_screen.h"
#include "text/language_manager_extension.h"

namespace Brightfield {

using platform::Ref;

namespace {

constexpr float kEntranceOffset = 100;  // units to the side of the resting place

void setUp(Face& face, const Session::TexturePtr& snap, int32_t faceIndex, int32_t bodyIndex,
           int32_t hairIndex, platform::Color skin) {
    face.ShowOverlay(false);
    face.ShowBody(true);
    face.ShowHair(true);
    face.SetFaceSnap(snap);
    face.SetFaceIndex(faceIndex);
    face.SetBodyIndex(bodyIndex);
    face.SetHairIndex(hairIndex);
    face.SetSkinColor(skin);
}

void setActive(const platform::Ref<platform::GameObject>& object, bool active) {
    if (object) object->setActive(active);
}

}  // namespace

const DialogueAvatar* DialoguePresenter::CurrentAvatar() const {
    if (avatar < 0 || static_cast<size_t>(avatar) >= screen.avatars.size()) return nullptr;
    return &screen.avatars[static_cast<size_t>(avatar)];
}

void DialoguePresenter::prepareAvatars() {
    for (auto& record : screen.avatars) {
        setActive(record.display, true);
        Face* face = record.face.get();
        if (record.speaker == Session::ActiveRole) {
            if (face) face->gameObject().setActive(true);
            setActive(record.normal, false);
            if (face)
                setUp(*face, Session::ActiveFaceSnap, Session::ActiveFaceIndex, Session::ActiveBodyIndex,
                      Session::ActiveHairIndex, Session::ActiveSkinColor);
        } else if (Session::IsMultiplayer) {
            setActive(record.normal, false);
            if (face) face->gameObject().setActive(true);
            if (face)
                setUp(*face, Session::PartnerFaceSnap, Session::PartnerFaceIndex, Session::PartnerBodyIndex,
                      Session::PartnerHairIndex, Session::PartnerSkinColor);
        } else {
            setActive(record.normal, true);
            if (face) face->gameObject().setActive(false);
        }
        setActive(record.display, false);
    }
}

void DialoguePresenter::growSentenceBox(platform::Vec3 scale) {
    platform::GameObject* box = screen.sentence ? screen.sentence->gameObject().parent() : nullptr;
    isBoxTweening = true;
    if (!box) {
        isBoxTweening = false;
        return;
    }
    Ref<DialogueScreen> self(&screen);
    platform::tween::scaleTo(*box, scale, screen.newSpeakerTweenTime)
        .from({0, 0, 0})
        .ease(platform::Ease::OutBack)
        .onComplete([self] {
            if (self) self->presenter.isBoxTweening = false;
        });
}

void DialoguePresenter::ChangeAvatar(Speakers newSpeaker, DialogueMode mode) {
    auto& avatars = screen.avatars;
    const bool athlete = newSpeaker == Speakers::Athlete;
    const DialogueAvatar* previous = CurrentAvatar();

    // The same speaker again: no entrance, no mascot change.
    if (!(previous && previous->speaker == newSpeaker)) {
        // The previous figure leaves; the new speaker's is looked up.
        if (previous) setActive(previous->display, false);
        avatar = -1;
        for (size_t i = 0; i < avatars.size(); ++i) {
            if (avatars[i].speaker == newSpeaker) {
                avatar = static_cast<int>(i);
                break;
            }
        }

        // The figure slides in from the side and the bubble grows towards it.
        if (const DialogueAvatar* found = CurrentAvatar()) {
            setActive(found->display, true);
            if (platform::GameObject* figure = found->display.get()) {
                // A slide still running from an earlier entrance ends first, so the
                // resting place is read where the slide ends, not halfway.
                platform::tween::killTweensOf(*figure, true);
                auto& rect = figure->rect();
                platform::Vec3 at = rect.localPosition();
                const float x0 = at.x;
                rect.setLocalPosition({athlete ? x0 + kEntranceOffset : x0 - kEntranceOffset, at.y, at.z});
                platform::tween::localMoveX(*figure, x0, screen.newSpeakerTweenTime)
                    .ease(platform::Ease::OutBack);
            }
            if (auto* image = screen.speaker ? screen.speaker->gameObject().parent() : nullptr)
                if (auto* boxImage = image->getComponent<platform::Image>()) boxImage->color = found->color;
            growSentenceBox(athlete ? platform::Vec3{1, 1, 1} : platform::Vec3{-1, 1, 1});
        }

        // The mascot comes in for descriptions and leaves for everything else.
        if (platform::GameObject* m = screen.mascot.get()) {
            if (mode == DialogueMode::Description && !m->activeSelf()) {
                m->setActive(true);
                platform::tween::killTweensOf(*m, true);
                auto& rect = m->rect();
                platform::Vec3 at = rect.localPosition();
                const float x0 = at.x;
                rect.setLocalPosition({x0 - kEntranceOffset, at.y, at.z});
                platform::tween::localMoveX(*m, x0, screen.newSpeakerTweenTime).ease(platform::Ease::OutBack);
                growSentenceBox({1, 1, 1});
            } else if (mode != DialogueMode::Description && m->activeSelf()) {
                m->setActive(false);
            }
        }
    }

    // The name label: "You" for the player's own role, else the speaker's name.
    auto& speaker = screen.speaker;
    auto& sentence = screen.sentence;
    platform::GameObject* speakerBox = speaker ? speaker->gameObject().parent() : nullptr;
    platform::Image* speakerImage = speakerBox ? speakerBox->getComponent<platform::Image>() : nullptr;
    const DialogueAvatar* now = CurrentAvatar();
    if (!now) {
        if (speakerImage) speakerImage->setEnabled(false);
        if (speaker) speaker->text.clear();
        return;
    }
    if (speakerImage) speakerImage->setEnabled(true);
    if (speaker) {
        std::string key = now->speaker == Session::ActiveRole ? std::string("You")
                                                              : std::string(SpeakersName(now->speaker));
        speaker->text =
            LanguageManagerExtension::GetTextValueSpecial(platform::LocalizationManager::instance(), key);
    }

    // Facing: mirrored for everyone but the athlete; the label's own mirroring cancels
    // the bubble's, so the text reads normally.
    const float s = athlete ? 1.0f : -1.0f;
    platform::GameObject* sentenceBox = sentence ? sentence->gameObject().parent() : nullptr;
    if (sentence) sentence->rect().localScale = {s, 1, 1};
    if (sentenceBox) sentenceBox->rect().localScale = {s, 1, 1};
    if (screen.answerContainer) screen.answerContainer->rect().localScale = {s, 1, 1};
}

}  // namespace Brightfield
