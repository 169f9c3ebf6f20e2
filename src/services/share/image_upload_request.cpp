/*
 * Builds the upload request for an image host and interprets the host's answer. A picture becomes
 * PNG and then Base64 text, which goes with the settings into a complete form POST; once the
 * transfer has finished, its response is reduced to either a link or an error text. The functions
 * share no state and report failure through their return values, so they can be called from
 * different threads on separate data.
 */
#include "services/share/image_upload_request.h"

#include <cctype>

#include <pugixml.hpp>

#include "platform/base/base64.h"
#include "platform/base/form.h"
#include "platform/base/strings.h"

namespace Brightfield {

std::optional<std::string> ImageUploadUrl(std::string_view baseUrl) {
    std::string base(baseUrl);
    while (!base.empty() && std::isspace(static_cast<unsigned char>(base.back()))) base.pop_back();
    while (!base.empty() && std::isspace(static_cast<unsigned char>(base.front()))) base.erase(base.begin());
    auto scheme = base.find("://");
    if (scheme == std::string::npos) {
        base = "https://" + base;  // a host name (and port)
        scheme = 5;
    } else {
        std::string name = platform::lower(std::string_view(base).substr(0, scheme));
        if (name != "http" && name != "https") return std::nullopt;
    }
    while (base.size() > scheme + 3 && base.back() == '/') base.pop_back();
    if (base.size() <= scheme + 3 || base[scheme + 3] == '/') return std::nullopt;  // no host
    return base + "/3/image.xml";
}

std::string EncodeImageForUpload(const platform::Texture& picture) {
    std::vector<uint8_t> png = picture.encodePNG();
    if (png.empty()) return {};
    return platform::base64Encode(std::span<const uint8_t>(png));
}

std::optional<platform::HttpRequest> BuildImageUploadRequest(const ImageHostSettings& settings,
                                                             std::string imageBase64, std::string* error) {
    auto url = ImageUploadUrl(settings.baseUrl);
    if (!url) {
        if (error)
            *error = "the image host address \"" + settings.baseUrl + "\" is not an http or https address";
        return std::nullopt;
    }
    platform::HttpRequest request;
    request.method = "POST";
    request.url = *url;
    // The form is encoded here rather than by the HTTP client, so that the whole request can
    // be made away from the main thread.
    request.headers = {{"AUTHORIZATION", "Client-ID " + settings.clientId},
                       {"Content-Type", "application/x-www-form-urlencoded"}};
    // Standard Base64 contains '+', which a URL-encoded form reads as a space, so the text has to
    // pass through the form encoder and must not be joined in by hand.
    request.body = platform::formEncode({{"image", std::move(imageBase64)}, {"type", "base64"}});
    request.timeoutSeconds = settings.timeoutSeconds > 0 ? settings.timeoutSeconds : 0.0;
    if (!settings.caFile.empty()) request.caFile = settings.caFile;
    request.maxResponseBytes = kMaxImageReplyBytes;
    return request;
}

ImageUploadReply ReadImageUploadReply(const platform::HttpResponse& response) {
    ImageUploadReply reply;
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(response.body.data(), response.body.size());
    // A failed parse leaves a null node, and so does a root of another name below. pugixml allows
    // lookups on null nodes, so the later checks need only test the node.
    pugi::xml_node data = parsed ? doc.document_element() : pugi::xml_node();
    if (data && std::string_view(data.name()) != "data") data = {};

    // The status is judged before the XML, so an error page in HTML is reported as its HTTP status
    // and not as a parse failure. With status 403, no transport error and <data><error>Bad
    // id</error></data>, the text becomes "HTTP 403 (Bad id)".
    if (!response.succeeded()) {
        reply.error = response.error.empty() ? "HTTP " + std::to_string(response.status) : response.error;
        if (data && data.child("error")) {
            std::string message = data.child("error").child_value();
            if (!message.empty()) reply.error += " (" + message + ")";
        }
        return reply;
    }
    if (!parsed) {
        reply.error = std::string("the reply is not XML: ") + parsed.description();
        return reply;
    }
    if (!data) {
        reply.error = "the reply's root element is not \"data\"";
        return reply;
    }
    pugi::xml_node link = data.child("link");
    if (!link) {
        reply.error = "the reply has no \"link\" in \"data\"";
        return reply;
    }
    // child_value() gives an empty string, not null, for an element without text, so building the
    // std::string is valid and the empty case is caught next.
    std::string text = link.child_value();
    if (text.empty()) {
        reply.error = "the reply's \"link\" is empty";
        return reply;
    }
    reply.link = std::move(text);
    return reply;
}

}  // namespace Brightfield
