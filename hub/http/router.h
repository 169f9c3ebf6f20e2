#pragma once
// The REST endpoints of one hub: authentication, RPC, health, image host, analytics.
#include "hub/net/types.h"

namespace brightfield::hub {

struct Services;

Response route(Services& services, const Request& request, const ClientInfo& client);

// The body limit for a request to `target` (image uploads are larger than the rest).
size_t bodyLimitFor(const Services& services, std::string_view target);

}  // namespace brightfield::hub
