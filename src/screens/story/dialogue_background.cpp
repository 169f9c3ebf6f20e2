// The background change of an Action "Background" row: a known background slides in with its
// music; an unknown name fades the screen to black under the epilogue music and plays its own
// sound at the end. Either way the row's `next` follows by itself.
#include <algorithm>

#include "model/app_data.h"
#include "services/audio_controller.h"
#include "platform/io/resources.h"
#include "platform/core/time.h"
#include "screens/story/dialogue_screen.h"

namespace Brightfield {

using platform::GameObject;

platform::Routine DialogueScreen::panBackground(std::string name) {
    // 1. The catalogue's background of that name, if any.
    const auto& names = AppData::Backgrounds();
    bool known = std::find(names.begin(), names.end(), name) != names.end();
    platform::SpritePtr bg = known ? platform::Resources::sprite(name) : nullptr;

    // 2., 3.
    if (known) {
        if (imgBackground) {
            imgBackground->color = platform::Color::white();
            if (bg) imgBackground->sprite = bg;
        }
        AudioController::PlayBGM("BGM_" + name);
    } else {
        AudioController::PlayBGM("BGM_Epilogue");
    }

    // 4.
    if (GameObject* box = speaker ? speaker->gameObject().parent() : nullptr)
        box->setActive(false);
    isTweening = true;
    const float T = static_cast<float>(panBackgroundTime);
    float t = T;
    const float p = imgBackground ? imgBackground->rect().localPosition().x : 0.0f;

    // 5. Slide from twice the start position back to the parent's centre, or darken. The
    // position is read and written in the same (local) space, so the picture does not jump
    // whatever its anchors are.
    while (t > 0) {
        if (imgBackground) {
            if (known) {
                auto& rect = imgBackground->rect();
                platform::Vec3 at = rect.localPosition();
                rect.setLocalPosition({2 * p * t / T, at.y, at.z});
            } else {
                float m = std::max(t, 0.0f);
                imgBackground->color = platform::Color{m, m, m, 1};
            }
        }
        t -= platform::Time::deltaTime();
        co_await platform::nextFrame();
    }

    // 6. A pause of a second.
    float i = 1.0f;
    do {
        i -= platform::Time::deltaTime();
        co_await platform::nextFrame();
    } while (i > 0);

    // 7.
    if (!known) AudioController::PlaySFX("SFX_" + name);

    // 8.
    isTweening = false;
    PanBackground.reset();
    const ScenarioData* row = current ? scenario->FindRow(current->next) : nullptr;
    if (!row) {
        stop(current ? DescribeRow(*scenario, *current) + ": next names no row \"" +
                           current->next + "\""
                     : std::string("no row to follow the background change"));
        co_return;
    }
    RunScenario(*row);
}

}  // namespace Brightfield
