#pragma once
// One speaker figure of the Dialogue scene, as its screen's "avatars" list names it.
#include "model/scenario_names.h"
#include "platform/base/color.h"
#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"

namespace Brightfield {

class Face;

struct DialogueAvatar {
    platform::Ref<platform::GameObject> display;       // the whole figure
    Speakers speaker = Speakers::None;                 // whom it stands for
    platform::Color color = platform::Color::white();  // tint of the speaker box
    platform::Ref<Face> face;                          // a player's composited look
    platform::Ref<platform::GameObject> normal;        // the figure's own drawn look
    void declare(platform::Fields& f);
};

}  // namespace Brightfield
