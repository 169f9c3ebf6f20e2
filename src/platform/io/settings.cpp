#include "platform/io/settings.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <toml++/toml.h>

#include "platform/base/log.h"
#include "platform/io/device.h"

namespace platform {
namespace {
Settings& cur() {
    static Settings s;
    return s;
}

template <class T>
void take(const toml::table& t, const char* section, const char* key, T& out, const std::string& source) {
    auto node = t[section][key];
    if (!node) return;
    if constexpr (std::is_same_v<T, int>) {
        if (auto v = node.value<int64_t>()) {
            out = static_cast<int>(*v);
            return;
        }
    } else if constexpr (std::is_same_v<T, double>) {
        if (auto v = node.value<double>()) {  // an integer too
            out = *v;
            return;
        }
    } else if constexpr (std::is_same_v<T, bool>) {
        if (auto v = node.value<bool>()) {
            out = *v;
            return;
        }
    } else {
        if (auto v = node.value<std::string>()) {
            out = *v;
            return;
        }
    }
    log("Settings " + source + ": [" + section + "] " + key + " has the wrong type; using the default");
}
}  // namespace

Settings Settings::parse(const std::string& text, const std::string& source) {
    Settings s;
    toml::table t;
    try {
        t = toml::parse(text, source);
    } catch (const toml::parse_error& e) {
        std::ostringstream msg;
        msg << "Settings " << source << ": " << e.description() << " (line " << e.source().begin.line
            << "); using the defaults";
        log(msg.str());
        return s;
    }
    take(t, "game_server", "protocol", s.gameServer.protocol, source);
    take(t, "game_server", "host", s.gameServer.host, source);
    take(t, "game_server", "port", s.gameServer.port, source);
    take(t, "game_server", "hub_name", s.gameServer.hubName, source);
    take(t, "game_server", "fallback_host", s.gameServer.fallbackHost, source);
    take(t, "game_server", "discovery_seconds", s.gameServer.discoverySeconds, source);
    take(t, "game_server", "server_key", s.gameServer.serverKey, source);
    take(t, "game_server", "inbox_timeout", s.gameServer.inboxTimeout, source);
    take(t, "image_host", "base_url", s.imageHost.baseUrl, source);
    take(t, "image_host", "client_id", s.imageHost.clientId, source);
    take(t, "image_host", "timeout_seconds", s.imageHost.timeoutSeconds, source);
    take(t, "image_host", "ca_file", s.imageHost.caFile, source);
    take(t, "analytics", "url", s.analytics.url, source);
    take(t, "analytics", "timeout_seconds", s.analytics.timeoutSeconds, source);
    take(t, "hub", "embedded", s.hub.embedded, source);
    take(t, "hub", "listen", s.hub.listen, source);
    take(t, "hub", "name", s.hub.name, source);
    take(t, "hub", "public_url", s.hub.publicUrl, source);
    take(t, "hub", "operator_key", s.hub.operatorKey, source);
    take(t, "hub", "keep_pictures_days", s.hub.keepPicturesDays, source);
    take(t, "hub", "keep_analytics_days", s.hub.keepAnalyticsDays, source);
    take(t, "kiosk", "idle_seconds", s.kiosk.idleSeconds, source);
    take(t, "kiosk", "enabled", s.kiosk.enabled, source);
    take(t, "kiosk", "exit_chord", s.kiosk.exitChord, source);
    return s;
}

const Settings& Settings::load(const std::string& file) {
    namespace fs = std::filesystem;
    fs::path path;
    if (!file.empty()) {
        path = file;
        if (!fs::is_regular_file(path)) {
            log("Settings: no file " + file + "; using the defaults");
            cur() = Settings{};
            return cur();
        }
    } else {
        path = Device::dataPath() / "settings.toml";
        if (!fs::is_regular_file(path)) {
            cur() = Settings{};
            return cur();
        }
    }
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    cur() = parse(ss.str(), path.string());
    log("Settings from " + path.string());
    return cur();
}

const Settings& Settings::current() { return cur(); }
void Settings::setCurrent(Settings s) { cur() = std::move(s); }

}  // namespace platform
