// Which game server a tablet set to host "auto" takes from what the network search found,
// and the log line it writes for each outcome.
#include <gtest/gtest.h>

#include "services/online/hub_discovery.h"

namespace {

using platform::BrowseResult;
using platform::FoundService;

struct Case {
    const char* what;
    // Whether the search itself worked, its error text if not, and the services that answered. A
    // search that worked and found nothing is a different outcome from one that failed, with its
    // own log line.
    BrowseResult found;
    // The hub_name setting; empty means that none is set, and then a hub is taken only if it is
    // the sole one found.
    std::string hubName;
    std::string host;
    int port;
    std::string logLine;
};

// A name must match even when just one hub answers: "Pool" with only "Hall" found ends on the
// fallback, not on Hall.
TEST(HubChoice, TakesTheNamedOrOnlyHubElseTheFallback) {
    const FoundService hall{"Hall", "10.1.0.5", 7350};
    const FoundService gym{"Gym", "10.1.0.6", 7351};
    const Case cases[] = {
        {"the only hub",
         {true, "", {hall}},
         "",
         "10.1.0.5",
         7350,
         "Game server: found hub \"Hall\" at 10.1.0.5:7350"},
        {"the named one of two",
         {true, "", {hall, gym}},
         "Gym",
         "10.1.0.6",
         7351,
         "Game server: found hub \"Gym\" at 10.1.0.6:7351"},
        {"two and no name",
         {true, "", {hall, gym}},
         "",
         "192.0.2.9",
         7000,
         "Game server: several hubs answer (\"Hall\" at 10.1.0.5:7350, \"Gym\" at 10.1.0.6:7351); set "
         "[game_server] hub_name to the one to use; using the fallback 192.0.2.9:7000"},
        {"a name nobody announces",
         {true, "", {hall}},
         "Pool",
         "192.0.2.9",
         7000,
         "Game server: no hub named \"Pool\" answers (found \"Hall\" at 10.1.0.5:7350); using the fallback "
         "192.0.2.9:7000"},
        {"nothing found",
         {true, "", {}},
         "",
         "192.0.2.9",
         7000,
         "Game server: no hub answers on the local network; using the fallback 192.0.2.9:7000"},
        {"no daemon",
         {false, "Daemon not running", {}},
         "",
         "192.0.2.9",
         7000,
         "Game server: cannot search the network for a hub (Avahi daemon: Daemon not running); using the "
         "fallback 192.0.2.9:7000"},
    };
    for (const Case& c : cases) {
        // Port 7000 belongs to the fallback address. A chosen hub brings its own port, so the
        // first row expects 7350 although the setting says 7000.
        platform::Settings::GameServer server;
        server.host = "auto";
        server.port = 7000;
        server.fallbackHost = "192.0.2.9";
        server.hubName = c.hubName;
        auto choice = Brightfield::ChooseHub(c.found, server);
        EXPECT_EQ(choice.host, c.host) << c.what;
        EXPECT_EQ(choice.port, c.port) << c.what;
        EXPECT_EQ(choice.logLine, c.logLine) << c.what;
    }
}

TEST(HubChoice, ImageAndAnalyticsAddressesFollowTheHubOnlyWhenLeftAtTheirDefaults) {
    // No daemon answers in this process's environment, so the search ends at once on the fallback.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    // The image address is left untouched here while the analytics address is set, so one call
    // shows both sides of the rule.
    platform::Settings s;
    s.gameServer.host = "auto";
    s.gameServer.port = 7400;
    s.gameServer.fallbackHost = "192.0.2.9";
    s.analytics.url = "http://records.example/analytics";
    // Changes the settings in place: "auto" is replaced by the fallback host, port 7400 stays, and
    // the image address is built from the two.
    Brightfield::DiscoverGameServer(s);
    EXPECT_EQ(s.gameServer.host, "192.0.2.9");
    EXPECT_EQ(s.gameServer.port, 7400);
    EXPECT_EQ(s.imageHost.baseUrl, "http://192.0.2.9:7400");
    EXPECT_EQ(s.analytics.url, "http://records.example/analytics");
}

}  // namespace
