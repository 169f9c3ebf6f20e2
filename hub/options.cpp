/*
 * Turns the command line and an optional TOML file into one CommandLine value. Two tables drive
 * it: settingKeys() pairs a section and key with a function that checks and stores the value, and
 * commandLineOptions() does the same for flags and also feeds the help text. parseCommandLine
 * fills in the default data folder, applies the settings file, then runs the flags, so a later
 * step overwrites an earlier one. Errors travel as texts, where an empty string means success, and
 * the first one ends the parsing with the Options possibly half filled, so callers must look at
 * `error` before using them.
 */
#include "hub/options.h"

#include "hub/core/rates.h"

#include <toml++/toml.h>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace brightfield::hub {
namespace {
namespace fs = std::filesystem;

// The whole text has to be the number: "12s" fails because parsing stops at the "s", and empty
// text, a leading space or a "+" fail too. A value too big for long long is reported through ec.
// `out` is written only on success, so a caller's variable keeps its old value otherwise.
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
    // A missing "=" leaves `rate` null, and the next line then skips substr and parseRate. A value
    // therefore exists only when `rate` points at a real entry, which is what makes the assignment
    // below valid.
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
    // Only the first "=" separates, so "a=b=c" stores "b=c" under "a". An empty value is accepted,
    // an empty key is not, and a repeated key replaces the earlier value.
    size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return "a runtime setting is KEY=VALUE, not " + text;
    std::string key = text.substr(0, eq);
    // The age has its own field in Options, so it is turned away here to keep a single place where
    // it can be set.
    if (key == "inbox_max_age") return "inbox_max_age is set with --inbox-max-age";
    o.runtimeEnv[key] = text.substr(eq + 1);
    return {};
}

// A setting's value into Options: an error text (what the value must be), or empty.
using Apply = std::function<std::string(const toml::node&, Options&)>;

// A setting that is a whole number from 1 to `max` (`what` it counts) into one field.
template <class Field>
Apply number(Field Options::*field, int64_t max, std::string what) {
    // Captures by value, because the returned function lives on in the static table long after
    // these parameters are gone.
    return [field, max, what](const toml::node& n, Options& o) -> std::string {
        // value_exact takes TOML integers only, so 7.0 or "7" is refused rather than converted.
        // The range is checked on the 64-bit value before the cast, so `max` must fit the field's
        // type or the cast could change the number.
        auto v = n.value_exact<int64_t>();
        if (!v || *v < 1 || *v > max) return "must be " + what;
        o.*field = Field(*v);
        return {};
    };
}

// One key of the settings file the hub takes: [section] name, and where its value goes.
// `apply` is null for a [hub] key that only the game reads (the hub accepts and skips it).
struct SettingKey {
    // Section and name are views, so they must refer to text that outlives the table; the string
    // literals used below do.
    std::string_view section;
    std::string_view name;
    Apply apply;
};

// A setting taken as text into one field.
Apply text(std::string Options::*field) {
    return [field](const toml::node& n, Options& o) -> std::string {
        // The type is checked first because value() yields an empty optional for other node types,
        // and the next line dereferences it.
        if (!n.is_string()) return "must be a quoted text";
        o.*field = *n.value<std::string>();
        return {};
    };
}

// Built once, on the first call, and not changed afterwards, so pointers to its entries stay valid
// for the rest of the program. Adding a key to the file format means adding a row here.
const std::vector<SettingKey>& settingKeys() {
    static const std::vector<SettingKey> keys = {
        {"game_server", "server_key", text(&Options::serverKey)},
        {"image_host", "client_id",
         [](const toml::node& n, Options& o) -> std::string {
             if (!n.is_string()) return "must be a quoted text";
             // Replaces the whole list, while --client-id appends to it. A file with "a" followed
             // by the flag with "b" therefore accepts both. An empty text leaves the list as it
             // was.
             if (auto id = *n.value<std::string>(); !id.empty()) o.imageClientIds = {id};
             return {};
         }},
        {"hub", "listen",
         [](const toml::node& n, Options& o) -> std::string {
             // splitListen writes address and port only when the whole text is valid, so a refused
             // value leaves the previous pair intact.
             if (!n.is_string() || !splitListen(*n.value<std::string>(), o.listenAddress, o.port))
                 return "must be \"ADDRESS:PORT\"";
             return {};
         }},
        {"hub", "data", text(&Options::dataDir)},
        {"hub", "name", text(&Options::name)},
        {"hub", "public_url", text(&Options::publicUrl)},
        {"hub", "operator_key", text(&Options::operatorKey)},
        {"hub", "keep_pictures_days", number(&Options::keepPicturesDays, 36500, "a number of days")},
        {"hub", "keep_analytics_days", number(&Options::keepAnalyticsDays, 36500, "a number of days")},
        {"hub", "max_connections", number(&Options::maxConnections, 1 << 20, "a count")},
        {"hub", "header_timeout", number(&Options::headerTimeout, 3600, "seconds")},
        {"hub", "body_timeout", number(&Options::bodyTimeout, 3600, "seconds")},
        {"hub", "idle_timeout", number(&Options::idleTimeout, 3600, "seconds")},
        {"hub", "write_timeout", number(&Options::writeTimeout, 3600, "seconds")},
        {"hub", "max_sockets_per_user", number(&Options::maxSocketsPerUser, 1 << 20, "a count")},
        {"hub", "max_rooms_per_socket", number(&Options::maxRoomsPerSocket, 1 << 20, "a count")},
        {"image_host", "max_pixels", number(&Options::maxPixels, 400'000'000, "a number of pixels")},
        {"hub", "rates",
         [](const toml::node& n, Options& o) -> std::string {  // [hub.rates] NAME = "RATE/BURST"
             // TOML stores [hub.rates] as a table inside [hub], so it arrives here as the single
             // key "rates" and not as a section of its own.
             const auto* rates = n.as_table();
             if (!rates) return "must be a table of NAME = \"RATE/BURST\"";
             for (const auto& [name, node] : *rates) {
                 // Rebuilds the flag's "NAME=VALUE" form so that file and command line share
                 // setRate's checks. A value that is not a string becomes "?" and is judged there
                 // like other text. Entries before a faulty one have already been stored.
                 std::string error =
                     setRate(std::string(name.str()) + "=" + node.value_or(std::string("?")), o);
                 if (!error.empty()) return error;
             }
             return {};
         }},
        {"hub", "runtime_env",
         [](const toml::node& n, Options& o) -> std::string {  // ["KEY=VALUE", ...]
             const auto* env = n.as_array();
             if (!env) return "must be a list of \"KEY=VALUE\" texts";
             for (const auto& node : *env) {
                 // Empty for an element that is not a string, which is reported instead of being
                 // skipped.
                 auto value = node.value<std::string>();
                 std::string error =
                     value ? setRuntimeEnv(*value, o) : "a runtime setting is a KEY=VALUE text";
                 if (!error.empty()) return error;
             }
             return {};
         }},
        {"hub", "embedded", nullptr},
    };
    return keys;
}

// Reads the settings the hub takes from `path`. Every key of [hub] must be known; the other
// sections are the game's, and only the keys the hub takes from them are checked here.
std::string readSettings(const std::string& path, Options& o) {
    std::error_code ec;
    // The error_code overload keeps a missing or unreadable path from throwing; a folder is
    // refused here as well.
    if (!fs::is_regular_file(path, ec)) return path + ": cannot read the settings file";
    toml::table t;
    try {
        t = toml::parse_file(path);
    } catch (const toml::parse_error& e) {
        return path + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
    }
    // Prefixes a message with the place of the node, as in "hub.toml:12: ", so that the user can
    // find the faulty line.
    auto at = [&](const toml::node& n) { return path + ":" + std::to_string(n.source().begin.line) + ": "; };
    for (const auto& [sectionKey, sectionNode] : t) {
        const std::string section(sectionKey.str());
        const auto* table = sectionNode.as_table();
        // A top-level key that is not a table belongs to no section, so it is an error even though
        // unknown keys inside foreign sections are tolerated.
        if (!table) return at(sectionNode) + "unknown key " + section + " outside a [section]";
        for (const auto& [nameKey, node] : *table) {
            const std::string name(nameKey.str());
            const SettingKey* key = nullptr;
            for (const auto& k : settingKeys())
                if (k.section == section && k.name == name) key = &k;
            if (!key) {
                // A misspelt [hub] key would otherwise have no effect and go unnoticed. In other
                // sections an unknown key is passed over, since those sections are shared with the
                // game.
                if (section == "hub") return at(node) + "unknown key [hub] " + name;
                continue;
            }
            // Calling an empty std::function throws, so rows without a function have to be left
            // out before the next line.
            if (!key->apply) continue;
            // Stops at the first refusal. Keys handled before it remain in `o`, so a returned
            // error means the Options must not be used.
            if (std::string error = key->apply(node, o); !error.empty())
                return at(node) + "[" + section + "] " + name + " " + error;
        }
    }
    return {};
}

}  // namespace

// Neither output is touched unless the whole text is accepted.
bool splitListen(const std::string& text, std::string& address, uint16_t& port) {
    // The last colon separates the port, because an IPv6 address has colons of its own. In
    // "[::1]:7350" it is at index 5, the host part is "[::1]", the brackets are removed and the
    // result is "::1" with port 7350. Text without a colon, or starting with its only colon as
    // ":7350" does, is refused.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    long long p;
    // Port 0 is allowed and means any free port; 65535 is the largest value that fits uint16_t, so
    // the cast below loses nothing.
    if (!parseInt(text.substr(colon + 1), 0, 65535, p)) return false;
    address = host;
    port = uint16_t(p);
    return true;
}

// Searching backwards from position 0 makes rfind a prefix test, so "/home/usr/hub" does not count
// as installed. An empty path matches neither prefix and goes on to the environment.
std::string defaultDataDir(const std::string& executable) {
    for (const char* prefix : {"/usr/", "/opt/"})
        if (executable.rfind(prefix, 0) == 0) return "/var/lib/brightfield-hub";
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A variable that is set but empty counts as unset; otherwise the folder would become a path
    // relative to the working directory.
    if (xdg && *xdg) return (fs::path(xdg) / "brightfield-hub").string();
    if (home && *home) return (fs::path(home) / ".local" / "share" / "brightfield-hub").string();
    // The last resort is relative, so it depends on the directory the program was started in.
    return "hub-data";
}

namespace {

using Setter = std::function<std::string(CommandLine&, const std::string&)>;

// The upper limit is 365 days, 31536000 seconds, which fits an int. `name` is only used to word
// the error.
std::string seconds(const std::string& v, const std::string& name, int& out) {
    long long n = 0;
    if (!parseInt(v, 1, 365LL * 86400, n)) return name + " needs seconds";
    out = int(n);
    return {};
}

// An option whose value is stored as it is.
Setter textOption(std::string Options::*field) {
    // The member pointer is bound now and the CommandLine is supplied at each call, so the shared
    // table holds no state of a particular parse.
    return [field](CommandLine& c, const std::string& v) {
        c.options.*field = v;
        return std::string();
    };
}

// An option whose value is a number of days (1 to 100 years).
Setter daysOption(int Options::*field, std::string name) {
    // `name` is copied into the function because the error text needs it later; 36500 is the same
    // limit the settings file applies to these fields.
    return [field, name](CommandLine& c, const std::string& v) -> std::string {
        long long n = 0;
        if (!parseInt(v, 1, 36500, n)) return name + " needs a number of days";
        c.options.*field = int(n);
        return {};
    };
}

}  // namespace

// An empty value name in a row's help marks a flag that takes no argument, and parseCommandLine
// relies on this to decide whether to consume the next word. Both the parser and usage() read
// these rows, so a new option needs only a row here.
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
        {{"--name", "NAME",
          "the name the hub announces on the network with DNS-SD (_brightfield._tcp) when it listens "
          "beyond loopback (default \"Brightfield hub on HOSTNAME\")"},
         textOption(&Options::name)},
        {{"--settings", "FILE",
          "the game's TOML settings: [game_server] server_key, [image_host] client_id, max_pixels, "
          "[hub] listen, data, name, public_url, operator_key, keep_pictures_days, keep_analytics_days, "
          "max_connections, header_timeout, body_timeout, idle_timeout, write_timeout, "
          "max_sockets_per_user, max_rooms_per_socket, runtime_env = [\"KEY=VALUE\"], "
          "[hub.rates] NAME = \"R/B\""},
         [](CommandLine&, const std::string&) { return std::string(); }},  // read first, see below
        {{"--server-key", "KEY", "key clients present on authentication (default \"defaultkey\")"},
         [](CommandLine& c, const std::string& v) -> std::string {
             // Stored before the check, which does no harm because the returned error ends the
             // parse.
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
             // Accepts 1 KiB up to 100 MiB: 100 << 20 is 104857600 bytes.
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
        {{"--rate", "NAME=RATE/BURST",
          "requests allowed per account (or address, before sign-in and for uploads and analytics): "
          "tokens a second and bucket size, or off; NAME one of authentication (10/200), rpc (10/100), "
          "socket (20/200), upload (5/100), analytics (10/200); answered 429 past it (repeatable)"},
         [](CommandLine& c, const std::string& v) { return setRate(v, c.options); }},
        {{"--runtime-env", "KEY=VALUE",
          "a runtime setting for the modules (context.env), e.g. the inbox quotas inbox_sender_messages=64, "
          "inbox_sender_bytes=65536, inbox_reply_messages=500, inbox_reply_bytes=524288 (repeatable)"},
         [](CommandLine& c, const std::string& v) { return setRuntimeEnv(v, c.options); }},
        {{"--visit", "ID", "with erase: the visit whose analytics records and pictures are removed"},
         [](CommandLine& c, const std::string& v) -> std::string {
             // This works because parseCommandLine sets `erase` from the first argument before it
             // runs any setter.
             if (!c.erase) return "--visit belongs to erase";
             c.eraseVisit = v;
             return v.empty() ? "--visit needs a visit id" : "";
         }},
        {{"--version", "", "print the version and exit"},
         [](CommandLine& c, const std::string&) -> std::string {
             // Only records the request; the parse loop sees it and returns before looking at
             // later arguments.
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
    // Copies the help part of each row, so options are listed in table order.
    for (const auto& o : commandLineOptions()) lines.push_back(o.help);
    return "usage: brightfield-hub [OPTION]...\n"
           "       brightfield-hub erase --visit ID [--data DIR] [--settings FILE]\n" +
           platform::optionHelpLines(lines) +
           "  erase --visit ID  removes one visit's analytics records and pictures, and exits\n"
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
    // "erase" is a command only as the first argument; in an option's position later on it is
    // reported as unknown.
    if (!args.empty() && args[0] == "erase") {
        cl.erase = true;
        first = 1;
    }
    // The settings file first, so that flags override it wherever they appear (not for --help
    // and --version, which answer whatever the file holds).
    for (const auto& a : args)
        if (a == "--help" || a == "-h" || a == "--version") first = args.size();
    // The bound leaves out a --settings that is the last word, so the missing value is reported by
    // the second loop. When help or version was asked for, `first` is already past the end and no
    // file is read. Several files are applied in order, the later ones winning.
    for (size_t i = first; i + 1 < args.size(); ++i)
        if (args[i] == "--settings") {
            cl.error = readSettings(args[i + 1], o);
            if (!cl.error.empty()) return cl;
        }
    // Visits --settings again, where its setter does nothing; the row is still needed so that the
    // option and its value are consumed.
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
            // Advancing i here keeps the value from being read as the next option. It is taken as
            // it stands, even when it begins with a dash.
            value = args[++i];
        }
        cl.error = option->set(cl, value);
        // Help and version end the parse at once, so a wrong argument after them goes unreported,
        // while one before them is still an error.
        if (!cl.error.empty() || cl.help || cl.version) return cl;
    }
    // Can only be decided after the loop, since --visit may come anywhere after "erase".
    if (cl.erase && cl.eraseVisit.empty()) cl.error = "erase needs --visit ID";
    return cl;
}

}  // namespace brightfield::hub
