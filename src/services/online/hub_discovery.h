#pragma once
// The game server found on the local network: with [game_server] host = "auto" the tablet
// browses DNS-SD for the hubs announcing _brightfield._tcp, takes the one named
// [game_server] hub_name or the only one, and otherwise [game_server] fallback_host. Each
// outcome is one log line that names the hub taken, the hubs seen, or why none was.
#include <string>

#include "platform/io/service_browser.h"
#include "platform/io/settings.h"

namespace Brightfield {

inline constexpr const char* kHubServiceType = "_brightfield._tcp";

struct HubChoice {
    std::string host;  // the address to use
    int port = 0;
    std::string logLine;
};

// Picks among what a search found (pure: the search itself is DiscoverGameServer's).
HubChoice ChooseHub(const platform::BrowseResult& found, const platform::Settings::GameServer& server);

// When the game server's host is "auto": searches (for at most discovery_seconds), logs the
// choice and points the game server, and the image host and analytics addresses still at their
// loopback defaults, at the hub chosen. Any other host is left alone.
void DiscoverGameServer(platform::Settings& settings);

}  // namespace Brightfield
