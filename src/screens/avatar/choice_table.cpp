#include "screens/avatar/choice_table.h"

#include "platform/i18n/localization.h"
#include "platform/io/resources.h"
#include "platform/ui/widgets.h"
#include "screens/common/face.h"
#include "text/language_manager_extension.h"

namespace Brightfield {

void ShowSpriteNamed(platform::GameObject& item, const std::string& sprite) {
    if (auto* image = item.getComponent<platform::Image>())
        image->sprite = platform::Resources::sprite(sprite);
}

void ShowAgeGroup(platform::GameObject& item, int index) {
    const AgeData& group = AppData::Ages()[static_cast<size_t>(index)];
    ShowSpriteNamed(item, group.btnSprite);
    if (auto* label = item.getComponentInChildren<platform::Text>(true))
        label->text = LanguageManagerExtension::GetTextValueSpecial(platform::LocalizationManager::instance(),
                                                                    group.age);
}

namespace {

// The item's Face showing the player's face: the photo in the chosen face frame, the hair
// layer on, the face overlay off and the body with the clothes as asked. nullptr when the
// item has no Face.
Face* showPlayersFace(platform::GameObject& item, bool withBody) {
    auto* face = item.getComponent<Face>();
    if (!face) return nullptr;
    face->ShowBody(withBody);
    face->ShowHair(true);
    face->ShowOverlay(false);
    face->SetFaceSnap(Session::ActiveFaceSnap);
    face->SetFaceIndex(Session::ActiveFaceIndex);
    return face;
}

}  // namespace

void ShowHairOnFace(platform::GameObject& item, int index) {
    if (auto* face = showPlayersFace(item, false)) face->SetHairIndex(index);
}

void ShowBodyOnFigure(platform::GameObject& item, int index) {
    if (auto* face = showPlayersFace(item, true)) {
        face->SetHairIndex(Session::ActiveHairIndex);
        face->SetSkinColor(Session::ActiveSkinColor);
        face->SetBodyIndex(index);
    }
}

}  // namespace Brightfield
