#include "hub/options.h"

#include <toml++/toml.h>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace brightfield::hub {
namespace {
namespace fs = std::filesystem;

bool parseInt(const std::string& text, long long min, long long max, long long& out) {
    long long v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || v < min || v > max) return false;
    out = v;
    return true;
}

// A setting's value into Options: an error text (what the value must be), or empty.
using Apply = std::function<std::string(const toml::node&, Options&)>;

std::string days(const toml::node& node, int& out) {
    auto v = node.value_exact<int64_t>();
    if (!v || *v < 1 || *v > 36500) return "must be a number of days";
    out = int(*v);
    return {};
}

// One key of the settings file the hub takes: [section] name, and where its value goes.
// `apply` is null for a [hub] key that only the game reads (the hub accepts and skips it).
struct SettingKey {
    std::string_view section;
    std::string_view name;
    Apply apply;
};

// A setting taken as text into one field.
Apply text(std::string Options::*field) {
    return [field](const toml::node& n, Options& o) -> std::string {
        if (!n.is_string()) return "must be a quoted text";
        o.*field = *n.value<std::string>();
        return {};
    };
}

const std::vector<SettingKey>& settingKeys() {
    static const std::vector<SettingKey> keys = {
        {"game_server", "server_key", text(&Options::serverKey)},
        {"image_host", "client_id",
         [](const toml::node& n, Options& o) -> std::string {
             if (!n.is_string()) return "must be a quoted text";
             if (auto id = *n.value<std::string>(); !id.empty()) o.imageClientIds = {id};
             return {};
         }},
        {"hub", "listen",
         [](const toml::node& n, Options& o) -> std::string {
             if (!n.is_string() || !splitListen(*n.value<std::string>(), o.listenAddress, o.port))
                 return "must be \"ADDRESS:PORT\"";
             return {};
         }},
        {"hub", "data", text(&Options::dataDir)},
        {"hub", "public_url", text(&Options::publicUrl)},
        {"hub", "operator_key", text(&Options::operatorKey)},
        {"hub", "keep_pictures_days",
         [](const toml::node& n, Options& o) { return days(n, o.keepPicturesDays); }},
        {"hub", "keep_analytics_days",
         [](const toml::node& n, Options& o) { return days(n, o.keepAnalyticsDays); }},
        {"hub", "embedded", nullptr},
    };
    return keys;
}

// Reads the settings the hub takes from `path`. Every key of [hub] must be known; the other
// sections are the game's, and only the keys the hub takes from them are checked here.
std::string readSettings(const std::string& path, Options& o) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return path + ": cannot read the settings file";
    toml::table t;
    try {
        t = toml::parse_file(path);
    } catch (const toml::parse_error& e) {
        return path + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
    }
    auto at = [&](const toml::node& n) { return path + ":" + std::to_string(n.source().begin.line) + ": "; };
    for (const auto& [sectionKey, sectionNode] : t) {
        const std::string section(sectionKey.str());
        const auto* table = sectionNode.as_table();
        if (!table) return at(sectionNode) + "unknown key " + section + " outside a [section]";
        for (const auto& [nameKey, node] : *table) {
            const std::string name(nameKey.str());
            const SettingKey* key = nullptr;
            for (const auto& k : settingKeys())
                if (k.section == section && k.name == name) key = &k;
            if (!key) {
                if (section == "hub") return at(node) + "unknown key [hub] " + name;
                continue;
            }
            if (!key->apply) continue;
            if (std::string error = key->apply(node, o); !error.empty())
                return at(node) + "[" + section + "] " + name + " " + error;
        }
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

std::string defaultDataDir(const std::string& executable) {
    for (const char* prefix : {"/usr/", "/opt/"})
        if (executable.rfind(prefix, 0) == 0) return "/var/lib/brightfield-hub";
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg) return (fs::path(xdg) / "brightfield-hub").string();
    if (home && *home) return (fs::path(home) / ".local" / "share" / "brightfield-hub").string();
    return "hub-data";
}

namespace {

using Setter = std::function<std::string(CommandLine&, const std::string&)>;

std::string seconds(const std::string& v, const std::string& name, int& out) {
    long long n = 0;
    if (!parseInt(v, 1, 365LL * 86400, n)) return name + " needs seconds";
    out = int(n);
    return {};
}

// An option whose value is stored as it is.
Setter textOption(std::string Options::*field) {
    return [field](CommandLine& c, const std::string& v) {
        c.options.*field = v;
        return std::string();
    };
}

// An option whose value is a number of days (1 to 100 years).
Setter daysOption(int Options::*field, std::string name) {
    return [field, name](CommandLine& c, const std::string& v) -> std::string {
        long long n = 0;
        if (!parseInt(v, 1, 36500, n)) return name + " needs a number of days";
        c.options.*field = int(n);
        return {};
    };
}

}  // namespace

const std::vector<HubOption>& commandLineOptions() {
    static const std::vector<HubOption> options = {
        {{"--listen", "ADDR:PORT",
          "address and port to serve on (default 127.0.0.1:7350; port 0 = any free)"},
         [](CommandLine& c, const std::string& v) -> std::string {
             if (!splitListen(v, c.options.listenAddress, c.options.port))
                 return "--listen needs ADDRESS:PORT, not " + v;
             return {};
         }},
        {{"--data", "DIR",
          "folder of the database, the token secret and the operator key (default "
          "$XDG_DATA_HOME/brightfield-hub, ~/.local/share/brightfield-hub; /var/lib/brightfield-hub "
          "when installed under /usr or /opt)"},
         textOption(&Options::dataDir)},
        {{"--modules", "DIR", "folder of the Lua server modules (default: the installed modules)"},
         textOption(&Options::modulesDir)},
        {{"--public-url", "URL", "base of uploaded image links (default http://ADDR:PORT)"},
         textOption(&Options::publicUrl)},
        {{"--settings", "FILE",
          "the game's TOML settings: [game_server] server_key, [image_host] client_id, [hub] listen, "
          "data, public_url, operator_key, keep_pictures_days, keep_analytics_days"},
         [](CommandLine&, const std::string&) { return std::string(); }},  // read first, see below
        {{"--server-key", "KEY", "key clients present on authentication (default \"defaultkey\")"},
         [](CommandLine& c, const std::string& v) -> std::string {
             c.options.serverKey = v;
             return v.empty() ? "--server-key must not be empty" : "";
         }},
        {{"--http-key", "KEY", "key for RPC calls without a session (default \"defaulthttpkey\")"},
         textOption(&Options::httpKey)},
        {{"--client-id", "ID", "an accepted image-upload Client-ID (repeatable; none: not checked)"},
         [](CommandLine& c, const std::string& v) -> std::string {
             c.options.imageClientIds.push_back(v);
             return {};
         }},
        {{"--token-lifetime", "S", "session token lifetime in seconds (60)"},
         [](CommandLine& c, const std::string& v) {
             return seconds(v, "--token-lifetime", c.options.tokenLifetime);
         }},
        {{"--refresh-lifetime", "S", "refresh token lifetime in seconds (3600)"},
         [](CommandLine& c, const std::string& v) {
             return seconds(v, "--refresh-lifetime", c.options.refreshLifetime);
         }},
        {{"--inbox-max-age", "S", "age after which partner-inbox messages are purged (7200 s)"},
         [](CommandLine& c, const std::string& v) {
             return seconds(v, "--inbox-max-age", c.options.inboxMaxAge);
         }},
        {{"--max-image-bytes", "N", "largest accepted image upload in bytes"},
         [](CommandLine& c, const std::string& v) -> std::string {
             long long n = 0;
             if (!parseInt(v, 1024, 100LL << 20, n)) return "--max-image-bytes needs a size in bytes";
             c.options.maxImageBytes = size_t(n);
             return {};
         }},
        {{"--threads", "N", "worker threads (default one per processor, at most 8)"},
         [](CommandLine& c, const std::string& v) -> std::string {
             long long n = 0;
             if (!parseInt(v, 1, 256, n)) return "--threads needs a count";
             c.options.threads = unsigned(n);
             return {};
         }},
        {{"--keep-pictures-days", "D", "days uploaded pictures are kept (7); older ones are removed hourly"},
         daysOption(&Options::keepPicturesDays, "--keep-pictures-days")},
        {{"--keep-analytics-days", "D",
          "days analytics records are kept (90); older ones are removed hourly"},
         daysOption(&Options::keepAnalyticsDays, "--keep-analytics-days")},
        {{"--visit", "ID", "with erase: the visit whose analytics records and pictures are removed"},
         [](CommandLine& c, const std::string& v) -> std::string {
             if (!c.erase) return "--visit belongs to erase";
             c.eraseVisit = v;
             return v.empty() ? "--visit needs a visit id" : "";
         }},
        {{"--version", "", "print the version and exit"},
         [](CommandLine& c, const std::string&) -> std::string {
             c.version = true;
             return {};
         }},
        {{"--help", "", "print this help and exit"},
         [](CommandLine& c, const std::string&) -> std::string {
             c.help = true;
             return {};
         }},
    };
    return options;
}

std::string usage() {
    std::vector<platform::OptionHelp> lines;
    for (const auto& o : commandLineOptions()) lines.push_back(o.help);
    return "usage: brightfield-hub [OPTION]...\n"
           "       brightfield-hub erase --visit ID [--data DIR] [--settings FILE]\n" +
           platform::optionHelpLines(lines) +
           "  erase --visit ID           removes one visit's analytics records and pictures, and exits\n"
           "The visitor data (GET /analytics.csv) needs the operator key: [hub] operator_key in the\n"
           "settings, else DATA/operator.key, made at the first start (and printed that once):\n"
           "  curl -H \"Authorization: Bearer $(cat DATA/operator.key)\" "
           "http://127.0.0.1:7350/analytics.csv\n"
           "  curl -X DELETE -H \"Authorization: Bearer KEY\" http://127.0.0.1:7350/operator/visits/ID\n";
}

CommandLine parseCommandLine(const std::vector<std::string>& args, const std::string& executable) {
    CommandLine cl;
    Options& o = cl.options;
    o.dataDir = defaultDataDir(executable);
    size_t first = 0;
    if (!args.empty() && args[0] == "erase") {
        cl.erase = true;
        first = 1;
    }
    // The settings file first, so that flags override it wherever they appear (not for --help
    // and --version, which answer whatever the file holds).
    for (const auto& a : args)
        if (a == "--help" || a == "-h" || a == "--version") first = args.size();
    for (size_t i = first; i + 1 < args.size(); ++i)
        if (args[i] == "--settings") {
            cl.error = readSettings(args[i + 1], o);
            if (!cl.error.empty()) return cl;
        }
    for (size_t i = cl.erase ? 1 : 0; i < args.size(); ++i) {
        const std::string& a = args[i] == "-h" ? std::string("--help") : args[i];
        const HubOption* option = nullptr;
        for (const auto& c : commandLineOptions())
            if (c.help.name == a) option = &c;
        if (!option) {
            cl.error = "unknown argument: " + args[i];
            return cl;
        }
        std::string value;
        if (!option->help.value.empty()) {
            if (i + 1 >= args.size()) {
                cl.error = a + " needs a value";
                return cl;
            }
            value = args[++i];
        }
        cl.error = option->set(cl, value);
        if (!cl.error.empty() || cl.help || cl.version) return cl;
    }
    if (cl.erase && cl.eraseVisit.empty()) cl.error = "erase needs --visit ID";
    return cl;
}

}  // namespace brightfield::hub
