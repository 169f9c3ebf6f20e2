// The background change of an Action "Background" row: a known background slides in from the
// right to its resting place with its music; an unknown name fades the screen to black under the epilogue
// music and plays its own sound at the end. Either way the row's `next` follows by itself.
#include <algorithm>

#include "model/app_data.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/io/resources.h"
#include "screens/story/dialogue_presenter.h"
#include "screens/story/dialogue_screen.h"
#include "services/audio_controller.h"

namespace Brightfield {

using platform::GameObject;

void DialoguePresenter::changeBackground(const std::string& name) {
    PanBackground = screen.startRoutine(panBackground(name));
}

platform::Routine DialoguePresenter::panBackground(std::string name) {
    auto& imgBackground = screen.imgBackground;
    // The catalogue's background of that name, if any.
    const auto& names = AppData::Backgrounds();
    bool known = std::find(names.begin(), names.end(), name) != names.end();
    platform::SpritePtr bg = known ? platform::Resources::sprite(name) : nullptr;

    // A known background shows at once under its own music; an unknown name darkens the
    // screen under the epilogue's.
    // The picture that was there stays behind the new one until it has slid in.
    platform::Ref<GameObject> before;
    if (known) {
        if (imgBackground) {
            GameObject& shown = imgBackground->gameObject();
            if (GameObject* copy = platform::instantiate(shown, shown.parent())) {
                copy->setName("BackgroundBefore");
                copy->setSiblingIndex(shown.siblingIndex());
                // A copy is built from the scene file: it takes the picture shown now.
                if (auto* image = copy->getComponent<platform::Image>()) {
                    image->sprite = imgBackground->sprite;
                    image->color = imgBackground->color;
                }
                before = platform::Ref<GameObject>(copy);
            }
            imgBackground->color = platform::Color::white();
            if (bg) imgBackground->sprite = bg;
        }
        AudioController::PlayBGM("BGM_" + name);
    } else {
        AudioController::PlayBGM("BGM_Epilogue");
    }

    // The name label goes; taps only finish the change meanwhile.
    if (GameObject* box = screen.speaker ? screen.speaker->gameObject().parent() : nullptr)
        box->setActive(false);
    isTweening = true;
    const float T = static_cast<float>(screen.panBackgroundTime);
    float t = T;
    // The picture's resting place and the width it slides over: it comes in from one of its
    // own widths to the right. The position is read and written in the same (local) space,
    // so the picture does not jump whatever its anchors are.
    const float rest = imgBackground ? imgBackground->rect().localPosition().x : 0.0f;
    const float width = imgBackground ? imgBackground->rect().size().x : 0.0f;

    // Slide in, or darken.
    while (t > 0) {
        if (imgBackground) {
            if (known) {
                auto& rect = imgBackground->rect();
                platform::Vec3 at = rect.localPosition();
                rect.setLocalPosition({rest + width * t / T, at.y, at.z});
            } else {
                float m = std::max(t, 0.0f);
                imgBackground->color = platform::Color{m, m, m, 1};
            }
        }
        t -= platform::Time::deltaTime();
        co_await platform::nextFrame();
    }
    if (known && imgBackground) {
        auto& rect = imgBackground->rect();
        platform::Vec3 at = rect.localPosition();
        rect.setLocalPosition({rest, at.y, at.z});
    }
    if (GameObject* old = before.get()) platform::destroy(*old);

    // A pause of a second.
    float i = 1.0f;
    do {
        i -= platform::Time::deltaTime();
        co_await platform::nextFrame();
    } while (i > 0);

    // An unknown name ends with its own sound.
    if (!known) AudioController::PlaySFX("SFX_" + name);

    // The row's `next` follows by itself.
    isTweening = false;
    PanBackground.reset();
    screen.runner.backgroundEnded();
}

}  // namespace Brightfield
