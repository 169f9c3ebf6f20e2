/*
 * Turns catalogue indexes, a skin colour and a photo into the contents of the avatar's image
 * layers. The index setters look up an entry first and then hand its sprite names to the small
 * setters, which all end in setSprite. Layers are bound by name and may be absent: an unbound
 * layer is skipped, so a scene can use only part of an avatar. The photo's rotation and
 * proportions are read from Session when the photo is set.
 */
#include "screens/common/face.h"

#include "model/app_data.h"
#include "model/session.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"

PLATFORM_COMPONENT(Brightfield::Face, "Face");

namespace Brightfield {

namespace {

// Replaces the sprite alone, so a tint or a hidden state given to the layer earlier stays in
// force.
void setSprite(const platform::Ref<platform::Image>& layer, const std::string& name) {
    if (auto* image = layer.get()) image->sprite = platform::Resources::sprite(name);
}

void setActive(const platform::Ref<platform::Image>& layer, bool show) {
    if (auto* image = layer.get()) image->gameObject().setActive(show);
}

template <class T>
const T* entry(const std::vector<T>& items, int32_t index, const char* what) {
    // A failed lookup is logged with the kind and number, such as "Face: hair index 99 is not in
    // the catalogue", and the null result tells the caller to leave its layers alone.
    const T* found = AppData::At(items, index);
    if (!found)
        platform::log(std::string("Face: ") + what + " index " + std::to_string(index) +
                      " is not in the catalogue");
    return found;
}

}  // namespace

void Face::declare(platform::Fields& f) {
    Component::declare(f);
    f.bind("faceSnap", faceSnap);
    f.bind("faceOutline", faceOutline);
    f.bind("faceMask", faceMask);
    f.bind("faceOverlay", faceOverlay);
    f.bind("hair", hair);
    f.bind("body", body);
    f.bind("cloth", cloth);
}

void Face::SetFaceSnap(const TexturePtr& texture) {
    if (!texture) return;
    // Kept before the layer is checked, so Tex() returns the photo even on a Face that has no
    // photo layer.
    tex = texture;
    auto* snap = faceSnap.get();
    if (!snap) return;
    snap->texture = texture;
    auto& rect = snap->rect();
    // With the pivot in the middle the photo turns in place; a ccwNeeded of 90 gives it a quarter
    // turn about its own centre. Later changes to Session show only after another call.
    rect.pivot = {0.5f, 0.5f};
    rect.localEulerAngles = {0, 0, static_cast<float>(Session::ccwNeeded)};
    if (auto* fitter = snap->getComponent<platform::AspectRatioFitter>())
        fitter->aspectRatio = Session::videoRatio;
}

void Face::SetFaceIndex(int32_t faceIndex) {
    const FaceData* face = entry(AppData::Faces(), faceIndex, "face");
    // Leaves before the first sprite is set, so mask, outline and overlay always come from the
    // same entry.
    if (!face) return;
    SetMask(face->mask);
    SetOutline(face->outline);
    SetOverlay(face->overlay);
}

// The tint sits on the image, not the sprite, so it may be set before or after the face and body
// are chosen.
void Face::SetSkinColor(const platform::Color& color) {
    if (auto* image = faceOverlay.get()) image->color = color;
    if (auto* image = body.get()) image->color = color;
}

void Face::SetHairIndex(int32_t hairIndex) {
    if (const std::string* sprite = entry(AppData::Hairs(), hairIndex, "hair")) SetHair(*sprite);
}

void Face::SetBodyIndex(int32_t bodyIndex) {
    const BodyData* data = entry(AppData::Bodies(), bodyIndex, "body");
    if (!data) return;
    SetBodySprite(data->body);
    SetCloth(data->cloth);
}

void Face::ShowOverlay(bool show) { setActive(faceOverlay, show); }
void Face::ShowHair(bool show) { setActive(hair, show); }
void Face::ShowBody(bool show) {
    setActive(body, show);
    setActive(cloth, show);
}

void Face::SetMask(const std::string& sprite) { setSprite(faceMask, sprite); }
void Face::SetOutline(const std::string& sprite) { setSprite(faceOutline, sprite); }
void Face::SetOverlay(const std::string& sprite) { setSprite(faceOverlay, sprite); }
void Face::SetHair(const std::string& sprite) { setSprite(hair, sprite); }
void Face::SetBodySprite(const std::string& sprite) { setSprite(body, sprite); }
void Face::SetCloth(const std::string& sprite) { setSprite(cloth, sprite); }

}  // namespace Brightfield
