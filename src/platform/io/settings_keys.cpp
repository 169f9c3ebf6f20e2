// Every key of the settings file, one row each: [section] name and the field it sets (its type
// is the field's). A key the game does not read itself (the hub program's) has no field.
#include "platform/io/settings.h"

namespace platform {

using F = SettingField;
using S = Settings;

// A row's field is a function that takes a Settings and returns a pointer into that same object,
// so one table serves any instance; the pointer is good only while that instance lives. The
// member's own type selects the variant's alternative: port yields an int*, embedded a bool*. A
// new key therefore needs a member of type int, double, bool or std::string, or else nullptr,
// which a caller must test for before calling field.
const std::vector<SettingKey>& settingKeys() {
    // Built once, on the first call, and shared by later ones. The string views refer to literals,
    // which live as long as the program. A name alone does not identify a row: timeout_seconds
    // stands under both image_host and analytics, so a lookup has to compare the section too.
    static const std::vector<SettingKey> keys = {
        {"game_server", "protocol", [](S& s) -> F { return &s.gameServer.protocol; }},
        {"game_server", "host", [](S& s) -> F { return &s.gameServer.host; }},
        {"game_server", "port", [](S& s) -> F { return &s.gameServer.port; }},
        {"game_server", "hub_name", [](S& s) -> F { return &s.gameServer.hubName; }},
        {"game_server", "fallback_host", [](S& s) -> F { return &s.gameServer.fallbackHost; }},
        {"game_server", "discovery_seconds", [](S& s) -> F { return &s.gameServer.discoverySeconds; }},
        {"game_server", "server_key", [](S& s) -> F { return &s.gameServer.serverKey; }},
        {"game_server", "inbox_timeout", [](S& s) -> F { return &s.gameServer.inboxTimeout; }},
        {"image_host", "base_url", [](S& s) -> F { return &s.imageHost.baseUrl; }},
        {"image_host", "client_id", [](S& s) -> F { return &s.imageHost.clientId; }},
        {"image_host", "timeout_seconds", [](S& s) -> F { return &s.imageHost.timeoutSeconds; }},
        {"image_host", "ca_file", [](S& s) -> F { return &s.imageHost.caFile; }},
        {"analytics", "url", [](S& s) -> F { return &s.analytics.url; }},
        {"analytics", "timeout_seconds", [](S& s) -> F { return &s.analytics.timeoutSeconds; }},
        {"hub", "embedded", [](S& s) -> F { return &s.hub.embedded; }},
        {"hub", "listen", [](S& s) -> F { return &s.hub.listen; }},
        {"hub", "name", [](S& s) -> F { return &s.hub.name; }},
        {"hub", "public_url", [](S& s) -> F { return &s.hub.publicUrl; }},
        {"hub", "operator_key", [](S& s) -> F { return &s.hub.operatorKey; }},
        {"hub", "keep_pictures_days", [](S& s) -> F { return &s.hub.keepPicturesDays; }},
        {"hub", "keep_analytics_days", [](S& s) -> F { return &s.hub.keepAnalyticsDays; }},
        {"hub", "data", nullptr},
        {"hub", "max_connections", nullptr},
        {"hub", "header_timeout", nullptr},
        {"hub", "body_timeout", nullptr},
        {"hub", "idle_timeout", nullptr},
        {"hub", "write_timeout", nullptr},
        {"hub", "max_sockets_per_user", nullptr},
        {"hub", "max_rooms_per_socket", nullptr},
        {"hub", "rates", nullptr},
        {"hub", "runtime_env", nullptr},
        {"image_host", "max_pixels", nullptr},
        {"kiosk", "idle_seconds", [](S& s) -> F { return &s.kiosk.idleSeconds; }},
        {"kiosk", "enabled", [](S& s) -> F { return &s.kiosk.enabled; }},
        {"kiosk", "exit_chord", [](S& s) -> F { return &s.kiosk.exitChord; }},
    };
    // The vector is const and never grows, so callers may keep this reference, or pointers to its
    // rows, until static objects are destroyed at exit.
    return keys;
}

}  // namespace platform
