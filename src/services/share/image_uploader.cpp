#include "services/share/image_uploader.h"

#include <optional>
#include <utility>

#include "model/session.h"
#include "platform/base/log.h"
#include "platform/base/redacted_link.h"
#include "platform/core/await_request.h"
#include "platform/core/registry.h"
#include "platform/io/http.h"
#include "platform/io/settings.h"
#include "services/service.h"
#include "services/share/background_work.h"

PLATFORM_COMPONENT(Brightfield::ImageUploader, "ImageUploader");

namespace Brightfield {
namespace {

// What the worker hands back: the request ready to send, or why there is none.
struct PreparedUpload {
    std::optional<platform::HttpRequest> request;
    std::string error;
};

// The encoding steps, in their order: the picture as PNG, the PNG as Base64, then the form
// and the request. Runs on a worker thread; touches nothing but its arguments.
PreparedUpload prepare(const platform::Texture& picture, const ImageHostSettings& settings) {
    PreparedUpload out;
    std::string base64 = EncodeImageForUpload(picture);
    if (base64.empty()) {
        out.error = "the picture cannot be encoded as PNG";
        return out;
    }
    out.request = BuildImageUploadRequest(settings, std::move(base64), &out.error);
    return out;
}

// True, with a log line, when the visit that started an upload is no longer the current one.
bool visitEnded(uint64_t visit) {
    if (visit == Session::VisitNumber) return false;
    platform::log("ImageUploader: the upload of an earlier visit has ended; its result is dropped");
    return true;
}

// Keeps the count of running uploads right however the routine ends.
struct InFlightCount {
    int& count;
    explicit InFlightCount(int& c) : count(c) { ++count; }
    ~InFlightCount() { --count; }
};

}  // namespace

ImageUploader* ImageUploader::Instance() {
    return FindOrCreateService(instance,
                               {"ImageUploader", "Multiple instance of ImageUploader is not allowed!",
                                "Take the first recognized ImageUploader!"});
}

ImageHostSettings ImageUploader::CurrentSettings() {
    const auto& host = platform::Settings::current().imageHost;
    return {host.baseUrl, host.clientId, host.timeoutSeconds, host.caFile};
}

int ImageUploader::InFlight() { return inFlight; }

std::function<void()>& ImageUploader::VisitRecordSender() {
    static std::function<void()> sender;
    return sender;
}

void ImageUploader::Upload(std::shared_ptr<platform::Texture> texture, Completion onComplete,
                           bool sendAnalytics, Failure onFailed) {
    ImageUploader* service = Instance();
    service->startRoutine(service->UploadImage(std::move(texture), std::move(onComplete), sendAnalytics,
                                               std::move(onFailed), Session::VisitNumber));
}

platform::Routine ImageUploader::UploadImage(std::shared_ptr<platform::Texture> texture,
                                             Completion onComplete, bool sendAnalytics, Failure onFailed,
                                             uint64_t visit) {
    InFlightCount running(inFlight);
    // Every way the upload can fail ends here: logged, then told to the caller while its visit lasts.
    auto fail = [&](const std::string& why) {
        platform::log("ImageUploader: " + why);
        if (!visitEnded(visit) && onFailed) onFailed();
    };
    co_await platform::nextFrame();
    if (!texture) {
        fail("no picture to upload");
        co_return;
    }

    // PNG, Base64 and the form are made on a worker while the frames go on. The worker gets
    // its own copy of the picture and of the settings.
    BackgroundWork<PreparedUpload> work(
        [picture = *texture, settings = CurrentSettings()] { return prepare(picture, settings); });
    co_await platform::until([&work] { return work.ready(); });
    PreparedUpload prepared = work.take();
    if (!prepared.request) {
        fail(prepared.error);
        co_return;
    }

    // Released when the routine ends, however it ends; a transfer still running then stops.
    platform::HttpHandle transfer = platform::Http::send(std::move(*prepared.request));
    prepared = {};
    co_await platform::awaitRequest(transfer);

    ImageUploadReply reply = ReadImageUploadReply(transfer.response());
    if (!reply.link) {
        fail(reply.error);
        co_return;
    }
    if (visitEnded(visit)) co_return;
    const std::string link = *reply.link;
    platform::log("URL: " + platform::redactedLink(link));
    if (onComplete) onComplete(link);
    if (sendAnalytics) {
        Session::ActiveScreenshotUrl = link;
        if (auto& send = VisitRecordSender()) send();
    }
}

}  // namespace Brightfield
