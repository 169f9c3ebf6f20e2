#pragma once
// ImageUploader: uploads a picture to the image host and hands its public link to the caller.
// A long-lived service (one object, kept across scene loads), so an upload started on one
// screen finishes while later screens are shown; several uploads may run at once, each with
// its own request and callback.
//
// Every upload belongs to the visit that started it (Session::VisitNumber): a result that
// arrives after that visit ended is dropped with a log line, so no link, callback or record of
// one visitor reaches the next.
//
// The host and the client id come from the settings [image_host] (base_url, client_id,
// timeout_seconds, ca_file); the client id is never written to the log.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/io/texture.h"
#include "services/share/image_upload_request.h"

namespace Brightfield {

class ImageUploader : public platform::Component {
public:
    using Completion = std::function<void(const std::string& link)>;
    using Failure = std::function<void()>;

    // Starts one upload and returns at once. onComplete(link) runs only after a successful
    // upload, onFailed() only after a failed one (the reason is logged), and neither once the
    // visit that started the upload has ended. With sendAnalytics the link also goes to
    // Session.ActiveScreenshotUrl and the visit's record goes out through VisitRecordSender(),
    // after onComplete.
    static void Upload(std::shared_ptr<platform::Texture> texture, Completion onComplete, bool sendAnalytics,
                       Failure onFailed = {});
    // What sends the visit's analytics record once an avatar link has arrived: the screens
    // set it (the screen showing then sends it); empty, nothing is sent.
    static std::function<void()>& VisitRecordSender();

    // The [image_host] settings of the current settings file.
    static ImageHostSettings CurrentSettings();

    // Uploads still running on the service (tests, benchmark).
    static int InFlight();

protected:
    static ImageUploader* Instance();

private:
    platform::Routine UploadImage(std::shared_ptr<platform::Texture> texture, Completion onComplete,
                                  bool sendAnalytics, Failure onFailed, uint64_t visit);
    static inline platform::Ref<ImageUploader> instance;
    static inline int inFlight = 0;
};

}  // namespace Brightfield
