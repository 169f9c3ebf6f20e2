#pragma once
// Face: draws one avatar from layers: the face photo inside a drawn face frame, hair, a
// skin-coloured body and clothes. Each operation puts one catalogue sprite, a colour or the
// photo into its layers; the choices come from the caller.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/color.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/ref.h"
#include "platform/io/resources.h"
#include "platform/io/texture.h"
#include "platform/ui/widgets.h"

namespace Brightfield {

class Face : public platform::Component {
public:
    using TexturePtr = std::shared_ptr<platform::Texture>;

    // Shows the photo upright in the camera's proportions (Session.ccwNeeded and
    // Session.videoRatio); a null photo changes nothing.
    void SetFaceSnap(const TexturePtr& texture);
    // The face frame's mask, outline and overlay. An index outside the catalogue is logged
    // and changes nothing (as for hair and body).
    void SetFaceIndex(int32_t faceIndex);
    // Tints the face overlay and the body; never the clothes, hair, outline or mask.
    void SetSkinColor(const platform::Color& color);
    void SetHairIndex(int32_t hairIndex);
    void SetBodyIndex(int32_t bodyIndex);
    void ShowOverlay(bool show);
    void ShowHair(bool show);
    void ShowBody(bool show);  // the body and the clothes together

    // The photo last given to SetFaceSnap; replacing it does not change what is shown.
    const TexturePtr& Tex() const { return tex; }
    void SetTex(TexturePtr texture) { tex = std::move(texture); }

    platform::Ref<platform::RawImage> faceSnap;
    platform::Ref<platform::Image> faceOutline, faceMask, faceOverlay, hair, body, cloth;

protected:
    void declare(platform::Fields& f) override;

private:
    void SetMask(const std::string& sprite);
    void SetOutline(const std::string& sprite);
    void SetOverlay(const std::string& sprite);
    void SetHair(const std::string& sprite);
    void SetBodySprite(const std::string& sprite);
    void SetCloth(const std::string& sprite);

    TexturePtr tex;
};

}  // namespace Brightfield
