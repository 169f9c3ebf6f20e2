#pragma once
// The image host's upload API: the request the uploader sends and the reply it reads.
//
//   POST {base}/3/image.xml
//   AUTHORIZATION: Client-ID {client id}
//   image={PNG in Base64}&type=base64          (application/x-www-form-urlencoded)
//
// A reply counts when its status is 2xx (a redirect is not followed) and its body, at most
// kMaxImageReplyBytes, is XML whose root "data" has a child "link": the text of that link is
// the picture's public address.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/io/http.h"
#include "platform/io/texture.h"

namespace Brightfield {

// The settings [image_host]: base_url, client_id, timeout_seconds, ca_file.
struct ImageHostSettings {
    std::string baseUrl;         // "https://api.imgur.com"; a bare host name means https
    std::string clientId;        // a secret: never logged
    double timeoutSeconds = 60;  // a hung upload fails after this long; 0: no limit
    std::string caFile;          // PEM of trusted authorities; empty: the system store
};

// base + "/3/image.xml" (one slash between them). A base without a scheme is a host name,
// reached over https. nullopt for an empty base or a scheme other than http and https.
std::optional<std::string> ImageUploadUrl(std::string_view baseUrl);

// The PNG bytes of the picture in Base64 (standard alphabet, padded, no line breaks); empty
// when the picture cannot be encoded. Safe to call on a worker thread.
std::string EncodeImageForUpload(const platform::Texture& picture);

// The upload request for a picture already in Base64, its form already encoded as the body
// (so the whole request can be made on a worker thread); nullopt (and the reason in `error`)
// when the base URL is unusable.
std::optional<platform::HttpRequest> BuildImageUploadRequest(const ImageHostSettings& settings,
                                                             std::string imageBase64, std::string* error);

struct ImageUploadReply {
    std::optional<std::string> link;  // set on success, exactly the text of data/link
    std::string error;                // what went wrong otherwise
};

// Reads a finished upload: transport errors and error statuses (with the host's own error
// message when its XML carries one), replies that are not XML, or lack data/link.
ImageUploadReply ReadImageUploadReply(const platform::HttpResponse& response);

// The largest reply read (the host answers with a few hundred bytes).
inline constexpr size_t kMaxImageReplyBytes = 16u << 10;

}  // namespace Brightfield
