// The avatar screen's capture of its panel and the upload of the picture.
#include "avatar/avatar_screen.h"

#include "platform/log.h"

namespace Brightfield {

platform::Routine AvatarScreen::ProcessUpload() {
    co_await platform::endOfFrame();
    // Capture and upload come with the screen-capture and image-host services; until then
    // the avatar screen only shows the avatar.
    platform::log("Avatar: picture capture is not available; no upload");
}

}  // namespace Brightfield
