// The avatar screen's capture of its panel and the upload of the picture.
#include "screens/avatar/avatar_screen.h"

#include "model/session.h"
#include "services/share/image_uploader.h"
#include "services/share/selective_screenshot.h"

namespace Brightfield {
namespace {

// The one completion handler of every avatar picture upload.
void onAvatarUploaded(const std::string& url) { Session::ActiveScreenshotUrl = url; }

}  // namespace

platform::Routine AvatarScreen::ProcessUpload() {
    // The avatar has been drawn once the frame ends.
    co_await platform::endOfFrame();
    SelectiveScreenshot::SetTarget(screenshotCanvas.get(), screenshotTarget.get());
    SelectiveScreenshot::Capture(
        [] { ImageUploader::Upload(Session::ActiveScreenshotTexture, onAvatarUploaded, true); }, this);
}

}  // namespace Brightfield
