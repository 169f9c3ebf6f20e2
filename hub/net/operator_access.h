#pragma once
// Who may reach what: the operator key on the routes that list or export visitor data, and the
// refusal of browser posts another site sends (a form on a page of the event network posting
// to the hub's upload or analytics endpoint).
#include <string_view>

#include "hub/net/types.h"

namespace brightfield::hub {

// True when the request carries `key` as "Authorization: Bearer KEY", or as the password of
// Basic credentials (any user name, so that a browser's login prompt works).
bool carriesOperatorKey(const Request& req, std::string_view key);
// 401 with a Basic challenge for the realm "brightfield-hub".
Response operatorKeyRequired(const Request& req);

// True when a browser says another site sent the request: "Sec-Fetch-Site: cross-site", or an
// Origin that is neither `ownOrigin` (the public URL's scheme, host and port) nor the request's
// own Host. Requests with neither header (the game's posts) are not cross-site.
bool crossSiteRequest(const Request& req, std::string_view ownOrigin);
// 403 for a cross-site post.
Response crossSiteRefused(const Request& req);

}  // namespace brightfield::hub
