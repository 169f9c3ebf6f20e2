/*
 * Decides from the request headers alone whether a caller holds the operator key and whether a
 * browser sent the request from another site, and builds the matching 401 and 403 replies. The
 * checks and the replies are separate, so the caller must test first and send the refusal itself.
 */
#include "hub/net/operator_access.h"

#include "hub/auth/operator_key.h"
#include "platform/base/base64.h"
#include "platform/base/strings.h"

namespace brightfield::hub {
namespace {

// The credentials after a case-insensitive scheme name and one or more spaces; empty otherwise.
std::string_view credentials(std::string_view header, std::string_view scheme) {
    // The scheme must be passed in lower case, as only the header is lowered. Requiring a longer
    // header makes the read of the character after the scheme valid.
    if (header.size() <= scheme.size() || platform::lower(header.substr(0, scheme.size())) != scheme ||
        header[scheme.size()] != ' ')
        return {};
    header.remove_prefix(scheme.size());
    while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
    while (!header.empty() && header.back() == ' ') header.remove_suffix(1);
    return header;
}

// "http://host:port/path" -> "http://host:port", lower case.
std::string originOf(std::string_view url) {
    size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    // The search starts after "://" so that its slashes don't end the origin. Without a path, end
    // is npos and substr keeps the whole URL.
    size_t end = url.find('/', scheme + 3);
    return platform::lower(url.substr(0, end));
}

}  // namespace

bool carriesOperatorKey(const Request& req, std::string_view key) {
    std::string_view auth = req[http::field::authorization];
    // Bearer credentials settle the answer, match or not; Basic is tried only when there are none.
    if (std::string_view bearer = credentials(auth, "bearer"); !bearer.empty()) return sameKey(bearer, key);
    if (std::string_view basic = credentials(auth, "basic"); !basic.empty()) {
        auto decoded = platform::base64Decode(basic, platform::Base64Padding::Optional);
        if (!decoded) return false;
        // The first colon ends the user name, so the key may contain colons itself: "ops:a:b"
        // yields "a:b".
        size_t colon = decoded->find(':');
        if (colon == std::string::npos) return false;
        return sameKey(std::string_view(*decoded).substr(colon + 1), key);
    }
    return false;
}

Response operatorKeyRequired(const Request& req) {
    Response res = makeResponse(req, http::status::unauthorized,
                                "The operator key is required (Authorization: Bearer KEY)\n",
                                "text/plain; charset=utf-8");
    res.set(http::field::www_authenticate, "Basic realm=\"brightfield-hub\"");
    return res;
}

bool crossSiteRequest(const Request& req, std::string_view ownOrigin) {
    if (platform::lower(req["Sec-Fetch-Site"]) == "cross-site") return true;
    auto origin = req.find(http::field::origin);
    // This return comes after the Sec-Fetch-Site test, so a request without Origin can still be
    // refused by that header.
    if (origin == req.end()) return false;
    const std::string given = platform::lower(origin->value());
    if (given == originOf(ownOrigin)) return false;
    std::string_view host = req[http::field::host];
    // Host carries no scheme, so both are tried. An Origin of "null" matches neither and counts as
    // cross-site, as does a foreign Origin on a request without Host.
    return host.empty() ||
           (given != "http://" + platform::lower(host) && given != "https://" + platform::lower(host));
}

Response crossSiteRefused(const Request& req) {
    return makeResponse(req, http::status::forbidden, "Posts from other sites are refused\n",
                        "text/plain; charset=utf-8");
}

}  // namespace brightfield::hub
