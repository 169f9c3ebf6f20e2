/*
 * Replaces a game server host of "auto" with a concrete address. DiscoverGameServer runs the
 * search, hands the result to ChooseHub, which picks a hub or the configured fallback without
 * touching the settings, and then writes the choice back. ChooseHub returns a choice on every
 * path, so a failed search shows only in the log line. Code that reads the host before this has
 * run still sees "auto".
 */
#include "services/online/hub_discovery.h"

#include "platform/base/log.h"

namespace Brightfield {
namespace {

// A colon marks an IPv6 address, whose own colons would run into the port: "::1" with port 80
// gives "[::1]:80".
std::string endpoint(const std::string& host, int port) {
    bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string listed(const platform::BrowseResult& found) {
    std::string text;
    for (const auto& s : found.services) {
        if (!text.empty()) text += ", ";
        text += "\"" + s.name + "\" at " + endpoint(s.address, s.port);
    }
    return text;
}

// The fallback has no port setting of its own and takes the configured server.port.
HubChoice fallback(const platform::Settings::GameServer& server, const std::string& why) {
    return {server.fallbackHost, server.port,
            "Game server: " + why + "; using the fallback " + endpoint(server.fallbackHost, server.port)};
}

HubChoice found(const platform::FoundService& s) {
    return {s.address, s.port, "Game server: found hub \"" + s.name + "\" at " + endpoint(s.address, s.port)};
}

}  // namespace

HubChoice ChooseHub(const platform::BrowseResult& result, const platform::Settings::GameServer& server) {
    if (!result.ok)
        return fallback(server, "cannot search the network for a hub (Avahi daemon: " + result.error + ")");
    // A configured name is binding: a lone hub with another name leads to the fallback. If two
    // hubs share the name, the first one listed wins.
    if (!server.hubName.empty()) {
        for (const auto& s : result.services)
            if (s.name == server.hubName) return found(s);
        if (result.services.empty())
            return fallback(server, "no hub named \"" + server.hubName + "\" answers");
        return fallback(server,
                        "no hub named \"" + server.hubName + "\" answers (found " + listed(result) + ")");
    }
    if (result.services.size() == 1) return found(result.services.front());
    if (result.services.empty()) return fallback(server, "no hub answers on the local network");
    return fallback(
        server, "several hubs answer (" + listed(result) + "); set [game_server] hub_name to the one to use");
}

void DiscoverGameServer(platform::Settings& settings) {
    auto& server = settings.gameServer;
    if (server.host != "auto") return;
    platform::log("Game server: searching the local network for a hub (" + std::string(kHubServiceType) +
                  ")");
    HubChoice choice = ChooseHub(platform::browseServices(kHubServiceType, server.discoverySeconds), server);
    platform::log(choice.logLine);
    // The hub serves the images and the analytics on its own port: addresses left at their
    // defaults follow it, addresses set in the settings stay.
    const platform::Settings defaults;
    const std::string base = server.protocol + "://" + endpoint(choice.host, choice.port);
    // The comparison is by text, so an address explicitly set to the default value follows the hub
    // too.
    if (settings.imageHost.baseUrl == defaults.imageHost.baseUrl) settings.imageHost.baseUrl = base;
    if (settings.analytics.url == defaults.analytics.url) settings.analytics.url = base + "/analytics";
    server.host = choice.host;
    server.port = choice.port;
}

}  // namespace Brightfield
