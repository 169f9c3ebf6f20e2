#pragma once
// The visit's two picture uploads: the face photo, whose link goes to the partner's tablet,
// and the avatar picture, whose link the share screen shows as a code and the analytics record
// carries. Each marks where it stands in Session (Pending, then Done with its link or Failed),
// so a screen can tell a picture on its way from one that will not come. A result that arrives
// after its visit ended is dropped by the uploader.
#include <memory>

#include "platform/io/texture.h"

namespace Brightfield::VisitUploads {

// Uploads the photo as the visit's face photo: Session::ActiveFaceSnapUrl on success.
void UploadFaceSnap(std::shared_ptr<platform::Texture> photo);

// Uploads Session::ActiveScreenshotTexture as the visit's avatar picture:
// Session::ActiveScreenshotUrl on success, then the visit's analytics record goes out.
void UploadAvatarPicture();

}  // namespace Brightfield::VisitUploads
