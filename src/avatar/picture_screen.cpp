/*
 * Registers a screen whose two handlers only change the scene and play a sound. Its declare step
 * accepts the camera fields of the scene data without storing them, then ties the handler names to
 * the methods.
 */
#include "avatar/picture_screen.h"

#include "frame/audio_controller.h"
#include "platform/registry.h"

PLATFORM_SCREEN(Brightfield::PictureScreen, "PictureScreen");

namespace Brightfield {

void PictureScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    // The camera screen's own fields are accepted and not used here.
    for (const char* name : {"webCamDisplay", "faceTemplate", "faceContainer", "faceScroll",
                             "faceMask", "faceOutline", "faceOverlay", "skinTemplate",
                             "skinContainer", "skinMain", "skinSecondary", "loading"})
        f.bindWith(name, [](const platform::FieldValue&, platform::BindContext&, std::string&) {
            // True reports the field as bound, though its value is dropped.
            return true;
        });
    f.handler("SelectMask", [this] { SelectMask(); });
    f.handler("Back", [this] { Back(); });
}

void PictureScreen::SelectMask() {
    ChangeScene(Scenes::Hair);
    AudioController::PlaySFX("SFX_Next");
}

void PictureScreen::Back() { Go("SFX_Back", Scenes::Sport); }

}  // namespace Brightfield
