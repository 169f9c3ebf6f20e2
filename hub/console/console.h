#pragma once
// The operator console under /console: the sign-in page, the page itself and its files, and
// its API (status, visits, CSV, settings, erasing a visit, purging expired data).
#include <string_view>

#include "hub/net/types.h"

namespace brightfield::hub {

struct Services;

// True for "/console" and every path below it.
bool isConsolePath(std::string_view path);

Response routeConsole(Services& s, const Request& req, const Target& target);

}  // namespace brightfield::hub
