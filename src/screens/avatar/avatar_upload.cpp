// The avatar screen's capture of its panel and the upload of the picture.
#include "screens/avatar/avatar_screen.h"

#include "services/share/selective_screenshot.h"
#include "services/share/visit_uploads.h"

namespace Brightfield {

platform::Routine AvatarScreen::ProcessUpload() {
    // The avatar has been drawn once the frame ends.
    co_await platform::endOfFrame();
    SelectiveScreenshot::SetTarget(screenshotCanvas.get(), screenshotTarget.get());
    SelectiveScreenshot::Capture([] { VisitUploads::UploadAvatarPicture(); }, this);
}

}  // namespace Brightfield
