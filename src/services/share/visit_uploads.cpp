/*
 * Starts the visit's two picture uploads through ImageUploader and records in Session how far each
 * has come. Both functions set Pending before they hand the picture over, so a result written by a
 * callback cannot be overwritten by it.
 */
#include "services/share/visit_uploads.h"

#include <utility>

#include "model/session.h"
#include "platform/base/log.h"
#include "platform/base/redacted_link.h"
#include "services/share/image_uploader.h"

namespace Brightfield::VisitUploads {

void UploadFaceSnap(std::shared_ptr<platform::Texture> photo) {
    Session::ActiveFaceSnapUpload = UploadState::Pending;
    ImageUploader::Upload(
        std::move(photo),
        [](const std::string& url) {
            platform::log("Upload FaceSnap complete: " + platform::redactedLink(url));
            // The link is stored before the state turns to Done, so code that sees Done finds the
            // link in place. The log gets only the redacted form.
            Session::ActiveFaceSnapUrl = url;
            Session::ActiveFaceSnapUpload = UploadState::Done;
        },
        false, [] { Session::ActiveFaceSnapUpload = UploadState::Failed; });
}

void UploadAvatarPicture() {
    Session::ActiveScreenshotUpload = UploadState::Pending;
    // The uploader stores the link in Session before the record goes out.
    ImageUploader::Upload(
        Session::ActiveScreenshotTexture,
        [](const std::string&) { Session::ActiveScreenshotUpload = UploadState::Done; }, true,
        [] { Session::ActiveScreenshotUpload = UploadState::Failed; });
}

}  // namespace Brightfield::VisitUploads
