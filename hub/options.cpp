#include "hub/options.h"

#include <toml++/toml.h>
#include <charconv>

namespace brightfield::hub {
namespace {

bool parseInt(const std::string& text, long long min, long long max, long long& out) {
    long long v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || v < min || v > max) return false;
    out = v;
    return true;
}

// "NAME=RATE/BURST" or "NAME=off" into o.rates.
std::string setRate(const std::string& text, Options& o) {
    size_t eq = text.find('=');
    Rate* rate = eq == std::string::npos ? nullptr : rateNamed(o.rates, text.substr(0, eq));
    auto value = rate ? parseRate(text.substr(eq + 1)) : std::nullopt;
    if (!value)
        return "a rate is NAME=RATE/BURST (tokens a second, bucket size) or NAME=off, NAME one of " +
               std::string(kRateNames) + ", not " + text;
    *rate = *value;
    return {};
}

// "KEY=VALUE" into o.runtimeEnv.
std::string setRuntimeEnv(const std::string& text, Options& o) {
    size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return "a runtime setting is KEY=VALUE, not " + text;
    std::string key = text.substr(0, eq);
    if (key == "inbox_max_age") return "inbox_max_age is set with --inbox-max-age";
    o.runtimeEnv[key] = text.substr(eq + 1);
    return {};
}

std::string readSettings(const std::string& path, Options& o) {
    toml::table t;
    try {
        t = toml::parse_file(path);
    } catch (const toml::parse_error& e) {
        return "cannot read the settings file " + path + ": " + std::string(e.description());
    }
    if (auto key = t["game_server"]["server_key"].value<std::string>()) o.serverKey = *key;
    if (auto id = t["image_host"]["client_id"].value<std::string>(); id && !id->empty())
        o.imageClientIds = {*id};
    if (auto listen = t["hub"]["listen"].value<std::string>())
        if (!splitListen(*listen, o.listenAddress, o.port))
            return "invalid [hub] listen in " + path + ": " + *listen;
    if (auto data = t["hub"]["data"].value<std::string>()) o.dataDir = *data;
    if (auto url = t["hub"]["public_url"].value<std::string>()) o.publicUrl = *url;
    if (auto key = t["hub"]["operator_key"].value<std::string>()) o.operatorKey = *key;
    struct Number {
        const char* name;
        int* field;
        int64_t max;
        const char* what;
    };
    for (const Number& n : {Number{"keep_pictures_days", &o.keepPicturesDays, 36500, "a number of days"},
                            Number{"keep_analytics_days", &o.keepAnalyticsDays, 36500, "a number of days"},
                            Number{"max_connections", &o.maxConnections, 1 << 20, "a count"},
                            Number{"header_timeout", &o.headerTimeout, 3600, "seconds"},
                            Number{"body_timeout", &o.bodyTimeout, 3600, "seconds"},
                            Number{"idle_timeout", &o.idleTimeout, 3600, "seconds"},
                            Number{"write_timeout", &o.writeTimeout, 3600, "seconds"},
                            Number{"max_sockets_per_user", &o.maxSocketsPerUser, 1 << 20, "a count"},
                            Number{"max_rooms_per_socket", &o.maxRoomsPerSocket, 1 << 20, "a count"}}) {
        auto node = t["hub"][n.name];
        if (!node) continue;
        auto value = node.value<int64_t>();
        if (!value || *value < 1 || *value > n.max)
            return "invalid [hub] " + std::string(n.name) + " in " + path + ": " + n.what + " is needed";
        *n.field = int(*value);
    }
    if (auto node = t["image_host"]["max_pixels"]) {
        auto value = node.value<int64_t>();
        if (!value || *value < 1 || *value > 400'000'000)
            return "invalid [image_host] max_pixels in " + path + ": a number of pixels is needed";
        o.maxPixels = *value;
    }
    if (auto* rates = t["hub"]["rates"].as_table())
        for (const auto& [name, node] : *rates) {
            auto value = node.value<std::string>();
            std::string error = setRate(std::string(name.str()) + "=" + value.value_or("?"), o);
            if (!error.empty()) return "invalid [hub.rates] in " + path + ": " + error;
        }
    if (auto* env = t["hub"]["runtime_env"].as_array())
        for (const auto& node : *env) {
            auto value = node.value<std::string>();
            std::string error = value ? setRuntimeEnv(*value, o) : "a runtime setting is a KEY=VALUE text";
            if (!error.empty()) return "invalid [hub] runtime_env in " + path + ": " + error;
        }
    return {};
}

}  // namespace

bool splitListen(const std::string& text, std::string& address, uint16_t& port) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    long long p;
    if (!parseInt(text.substr(colon + 1), 0, 65535, p)) return false;
    address = host;
    port = uint16_t(p);
    return true;
}

const char* usage() {
    return "usage: brightfield-hub [--listen ADDR:PORT] [--data DIR] [--modules DIR] [--public-url URL]\n"
           "                       [--settings FILE] [--server-key KEY] [--http-key KEY] [--client-id "
           "ID]...\n"
           "                       [--token-lifetime S] [--refresh-lifetime S] [--inbox-max-age S]\n"
           "                       [--max-image-bytes N] [--threads N]\n"
           "                       [--keep-pictures-days D] [--keep-analytics-days D]\n"
           "                       [--rate NAME=RATE/BURST]... [--runtime-env KEY=VALUE]...\n"
           "       brightfield-hub erase --visit ID [--data DIR] [--settings FILE]\n"
           "  --listen        address and port to serve on (default 127.0.0.1:7350; port 0 = any free)\n"
           "  --data          folder of the database and the token secret (default ./hub-data)\n"
           "  --modules       folder of the Lua server modules (default: the installed modules)\n"
           "  --public-url    base of uploaded image links (default http://ADDR:PORT)\n"
           "  --settings      the game's TOML settings: [game_server] server_key, [image_host] client_id,\n"
           "                  max_pixels, [hub] listen, data, public_url, operator_key, keep_pictures_days,\n"
           "                  keep_analytics_days, max_connections, header_timeout, body_timeout,\n"
           "                  idle_timeout, write_timeout, max_sockets_per_user, max_rooms_per_socket,\n"
           "                  runtime_env = [\"KEY=VALUE\"], [hub.rates] NAME = \"R/B\"\n"
           "  --server-key    key clients present on authentication (default \"defaultkey\")\n"
           "  --http-key      key for RPC calls without a session (default \"defaulthttpkey\")\n"
           "  --client-id     an accepted image-upload Client-ID (repeatable; none: not checked)\n"
           "  --token-lifetime, --refresh-lifetime  session and refresh token lifetimes (60, 3600 s)\n"
           "  --inbox-max-age age after which partner-inbox messages are purged (7200 s)\n"
           "  --keep-pictures-days, --keep-analytics-days  days uploaded pictures and analytics\n"
           "                  records are kept (7, 90); older ones are removed hourly and at the start\n"
           "  --rate          requests allowed per account (or address, before sign-in and for uploads\n"
           "                  and analytics): tokens a second and bucket size, or off; NAME one of\n"
           "                  authentication (10/200), rpc (10/100), socket (20/200), upload (5/100),\n"
           "                  analytics (10/200); answered 429 past it\n"
           "  --runtime-env   a runtime setting for the modules (context.env), e.g. the inbox quotas\n"
           "                  inbox_sender_messages=64, inbox_sender_bytes=65536,\n"
           "                  inbox_reply_messages=500, inbox_reply_bytes=524288\n"
           "  erase --visit   removes one visit's analytics records and pictures, and exits\n"
           "The visitor data (GET /analytics.csv) needs the operator key: [hub] operator_key in the\n"
           "settings, else DATA/operator.key, made at the first start (and printed that once):\n"
           "  curl -H \"Authorization: Bearer $(cat hub-data/operator.key)\" "
           "http://127.0.0.1:7350/analytics.csv\n"
           "  curl -X DELETE -H \"Authorization: Bearer KEY\" http://127.0.0.1:7350/operator/visits/ID\n";
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    Options& o = cl.options;
    // The settings file first, so that flags override it wherever they appear.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--settings") {
            cl.error = readSettings(args[i + 1], o);
            if (!cl.error.empty()) return cl;
        }
    size_t first = 0;
    if (!args.empty() && args[0] == "erase") {
        cl.erase = true;
        first = 1;
    }
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            cl.help = true;
            return cl;
        }
        if (i + 1 >= args.size()) {
            cl.error = "unknown or incomplete argument: " + a;
            return cl;
        }
        const std::string& v = args[++i];
        long long n = 0;
        if (a == "--settings") continue;
        if (a == "--listen") {
            if (!splitListen(v, o.listenAddress, o.port)) cl.error = "--listen needs ADDRESS:PORT, not " + v;
        } else if (a == "--data") o.dataDir = v;
        else if (a == "--modules") o.modulesDir = v;
        else if (a == "--public-url") o.publicUrl = v;
        else if (a == "--server-key") {
            if (v.empty()) cl.error = "--server-key must not be empty";
            o.serverKey = v;
        } else if (a == "--http-key") o.httpKey = v;
        else if (a == "--client-id") o.imageClientIds.push_back(v);
        else if (a == "--token-lifetime") {
            if (!parseInt(v, 1, 365LL * 86400, n)) cl.error = "--token-lifetime needs seconds";
            o.tokenLifetime = int(n);
        } else if (a == "--refresh-lifetime") {
            if (!parseInt(v, 1, 365LL * 86400, n)) cl.error = "--refresh-lifetime needs seconds";
            o.refreshLifetime = int(n);
        } else if (a == "--inbox-max-age") {
            if (!parseInt(v, 1, 365LL * 86400, n)) cl.error = "--inbox-max-age needs seconds";
            o.inboxMaxAge = int(n);
        } else if (a == "--max-image-bytes") {
            if (!parseInt(v, 1024, 100LL << 20, n)) cl.error = "--max-image-bytes needs a size in bytes";
            o.maxImageBytes = size_t(n);
        } else if (a == "--keep-pictures-days" || a == "--keep-analytics-days") {
            if (!parseInt(v, 1, 36500, n)) cl.error = a + " needs a number of days";
            (a == "--keep-pictures-days" ? o.keepPicturesDays : o.keepAnalyticsDays) = int(n);
        } else if (a == "--rate") {
            cl.error = setRate(v, o);
        } else if (a == "--runtime-env") {
            cl.error = setRuntimeEnv(v, o);
        } else if (a == "--visit" && cl.erase) {
            if (v.empty()) cl.error = "--visit needs a visit id";
            cl.eraseVisit = v;
        } else if (a == "--threads") {
            if (!parseInt(v, 1, 256, n)) cl.error = "--threads needs a count";
            o.threads = unsigned(n);
        } else {
            cl.error = "unknown argument: " + a;
        }
        if (!cl.error.empty()) return cl;
    }
    if (cl.erase && cl.eraseVisit.empty()) cl.error = "erase needs --visit ID";
    return cl;
}

}  // namespace brightfield::hub
