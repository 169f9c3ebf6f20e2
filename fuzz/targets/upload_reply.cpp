// The image host's reply, as the uploader reads it: any body under a success and an error
// status, and the link it gives, drawn as the share screen's QR code.
#include "fuzz/fuzz_target.h"
#include "fuzz/support/environment.h"
#include "platform/io/qr.h"
#include "services/share/image_upload_request.h"

BF_FUZZ_TARGET(upload_reply) {
    bf_fuzz::quietGameLog();
    for (long status : {200L, 400L}) {
        platform::HttpResponse response;
        response.ok = true;
        response.status = status;
        response.body.assign(reinterpret_cast<const char*>(data), size);
        Brightfield::ImageUploadReply reply = Brightfield::ReadImageUploadReply(response);
        if (status >= 400 && reply.link) std::abort();
        if (reply.link) (void)platform::qr::encode(*reply.link, 256, 256);
    }
    return 0;
}
