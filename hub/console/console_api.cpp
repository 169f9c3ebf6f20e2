/*
 * Gathers what the console shows from the analytics records, the recent activity, the database and
 * the options. Results are built afresh on each call and nothing is cached here. Analytics fields
 * are found by name through kAnalyticsFields, whose order is also that of a row's `fields`. The
 * status joins two sources by tablet tag, while the visits fold many records of one id into a
 * single entry.
 */
#include "hub/console/console_api.h"

#include <filesystem>
#include <map>
#include <set>

#include "hub/console/story_names.h"
#include "hub/services/services.h"
#include "platform/base/strings.h"

namespace brightfield::hub {
namespace {

using Json = nlohmann::json;

// Must agree with the bounds in the query of lobbies(), which cuts this many characters off a
// collection to get the story.
constexpr std::string_view kInboxPrefix = "hub_inbox.";

// An unlisted name gives 0, the index of the first field, so callers must pass names from
// kAnalyticsFields.
size_t fieldIndex(std::string_view name) {
    for (size_t i = 0; i < kAnalyticsFields.size(); ++i)
        if (kAnalyticsFields[i] == name) return i;
    return 0;
}

// The reference points into `row` and lasts only as long as the row keeps its fields.
const std::string& field(const AnalyticsRow& row, std::string_view name) {
    return row.fields[fieldIndex(name)];
}

// "set" or "not set", never the secret itself.
std::string masked(const std::string& secret) { return secret.empty() ? "not set" : "set (hidden)"; }

// The host of a URL "http://host:port/..." in lower case.
std::string hostOf(std::string_view url) {
    size_t start = url.find("://");
    start = start == std::string_view::npos ? 0 : start + 3;
    size_t end = url.find_first_of(":/", start);
    return platform::lower(url.substr(start, end == std::string_view::npos ? end : end - start));
}

// Works out who waits and who plays from the inbox messages of the last kLobbyWindowMs.
Json lobbies(Services& s, int64_t nowMs) {
    struct Room {
        std::set<std::string> waiting;
        std::set<std::pair<std::string, std::string>> pairs;
    };
    std::map<std::string, Room> rooms;
    {
        auto c = s.db.acquire();
        // "/" is the character after "." in ASCII, so the two bounds take in exactly the
        // collections that start with "hub_inbox.".
        auto& q = c->prepare(
            "SELECT collection, value FROM storage WHERE collection >= 'hub_inbox.' AND collection < "
            "'hub_inbox/' "
            "AND key <> 'last_id' AND update_time >= ?");
        // update_time is compared in seconds, hence the division.
        q.bind(1, (nowMs - kLobbyWindowMs) / 1000);
        while (q.step()) {
            const std::string room = q.text(0).substr(kInboxPrefix.size());
            auto message = Json::parse(q.view(1), nullptr, false);
            if (!message.is_object()) continue;
            const std::string command = message.value("command", "");
            const std::string sender = message.value("sender_id", "");
            const std::string recipient = message.value("recipient_id", "");
            // This creates the entry before the command is known, so a story with only other
            // messages is still listed, with zero counts.
            Room& r = rooms[room];
            // A set, so a player who repeats "Info" counts once.
            if (command == "Info") r.waiting.insert(sender);
            else if (command == "Accept" || command == "Role" || command == "Next")
                r.pairs.insert(std::minmax(sender, recipient));
        }
        q.reset();
    }
    Json out = Json::array();
    for (const auto& [name, room] : rooms)
        out.push_back(
            {{"story", name}, {"waiting", room.waiting.size()}, {"partnerGames", room.pairs.size()}});
    return out;
}

Json pictures(Services& s) {
    auto c = s.db.acquire();
    // SUM over an empty table is NULL; COALESCE makes it 0.
    auto& q = c->prepare("SELECT COUNT(*), COALESCE(SUM(LENGTH(data)), 0) FROM images");
    Json out = {{"count", 0}, {"bytes", 0}};
    if (q.step()) out = {{"count", q.integer(0)}, {"bytes", q.integer(1)}};
    q.reset();
    std::error_code ec;
    uintmax_t database = 0;
    // In WAL mode recent writes sit in the second file until a checkpoint, so it counts towards
    // the size. A file that cannot be read adds nothing.
    for (const char* name : {"hub.sqlite", "hub.sqlite-wal"}) {
        auto size = std::filesystem::file_size(std::filesystem::path(s.options.dataDir) / name, ec);
        if (!ec) database += size;
    }
    out["databaseBytes"] = database;
    return out;
}

}  // namespace

// A tag shorter than 8 characters comes back whole.
std::string tabletLabel(std::string_view tag) { return std::string(tag.substr(0, 8)); }

std::vector<std::string> consoleWarnings(const Services& s) {
    std::vector<std::string> warnings;
    const std::string host = hostOf(s.publicUrl);
    if (host == "localhost" || host.rfind("127.", 0) == 0 || host == "[::1]")
        warnings.push_back("Picture links point at " + host +
                           ": other tablets and phones cannot open them (set [hub] public_url)");
    if (s.options.serverKey == "defaultkey") warnings.push_back("The server key is the default one");
    if (s.options.httpKey == "defaulthttpkey") warnings.push_back("The HTTP key is the default one");
    if (s.options.imageClientIds.empty())
        warnings.push_back("Uploads are accepted from any client (no [image_host] client_id)");
    return warnings;
}

// Tablets are collected by tag, first from the analytics records and then from the recent
// activity, which can add tablets and replace a last call.
Json consoleStatus(Services& s, int64_t nowMs) {
    const int64_t since = nowMs - kTabletWindowMs;
    std::map<std::string, Json> tablets;
    for (const AnalyticsRow& row : s.analytics.records(false, since)) {
        std::string tag(tabletTagOf(field(row, "id")));
        if (tag.empty()) continue;
        Json& t = tablets[tag];
        t["label"] = tabletLabel(tag);
        // The larger time is kept, so the result does not depend on the order of the records.
        t["lastSeen"] = std::max<int64_t>(t.value("lastSeen", int64_t(0)), row.time);
        t["visits"] = t.value("visits", 0) + 1;
        t["lastCall"] = "POST /analytics";
        t["lastCallTime"] = t["lastSeen"];
    }
    for (const TabletSeen& seen : s.activity.tabletsSince(since)) {
        Json& t = tablets[seen.tag];
        t["label"] = tabletLabel(seen.tag);
        t["lastSeen"] = std::max<int64_t>(t.value("lastSeen", int64_t(0)), seen.lastSeen);
        // A tablet known from activity alone has sent no record in the window, but its entry still
        // gets a count.
        if (!t.contains("visits")) t["visits"] = 0;
        // An empty lastCall leaves what the records gave; a tablet without records then has no
        // "lastCall" at all.
        if (!seen.lastCall.empty()) {
            t["lastCall"] = seen.lastCall;
            t["lastCallTime"] = seen.lastCallTime;
        }
    }
    Json list = Json::array();
    for (auto& [tag, t] : tablets) list.push_back(std::move(t));
    // Newest first. Both loops above set "lastSeen" on each entry, which this relies on: reading a
    // missing key of a const Json is undefined.
    std::sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
        return a["lastSeen"].get<int64_t>() > b["lastSeen"].get<int64_t>();
    });
    return {
        {"now", nowMs},
        {"tabletWindowMinutes", kTabletWindowMs / 60000},
        {"tablets", std::move(list)},
        {"lobbies", lobbies(s, nowMs)},
        {"refusedLastHour",
         {{"uploads", s.activity.refusedInLastHour(RecentActivity::Refused::Upload, nowMs)},
          {"analytics", s.activity.refusedInLastHour(RecentActivity::Refused::Analytics, nowMs)}}},
        {"pictures", pictures(s)},
        {"retention",
         {{"keepPicturesDays", s.options.keepPicturesDays},
          {"keepAnalyticsDays", s.options.keepAnalyticsDays}}},
        {"warnings", consoleWarnings(s)},
    };
}

// Relies on the records coming in time order: the first one seen for an id gives the start, the
// last one the content. For records at 100, 200 and 300 with `from` 150 and `to` 400, the visit
// starts at 200 and has time 300.
Json consoleVisits(Services& s, int64_t from, int64_t to) {
    std::map<std::string, int64_t> started;
    std::map<std::string, AnalyticsRow> latest;
    std::vector<std::string> order;
    for (AnalyticsRow& row : s.analytics.records(true, from, to)) {
        const std::string& id = field(row, "id");
        if (!started.count(id)) {
            started[id] = row.time;
            order.push_back(id);
        }
        // `id` points into the row, so it must not be used once the row has been moved from.
        latest[id] = std::move(row);
    }
    Json visits = Json::array();
    for (const std::string& id : order) {
        const AnalyticsRow& row = latest[id];
        Json v = {{"start", started[id]}, {"time", row.time}, {"tablet", tabletLabel(tabletTagOf(id))}};
        for (size_t i = 0; i < kAnalyticsFields.size(); ++i)
            v[std::string(kAnalyticsFields[i])] = row.fields[i];
        // The decoded names stand beside the raw "scenarios" code, which the loop has already
        // copied.
        v["stories"] = storiesOf(field(row, "scenarios"));
        visits.push_back(std::move(v));
    }
    return {{"from", from}, {"to", to}, {"stories", storyNames()}, {"visits", std::move(visits)}};
}

Json consoleSettings(const Services& s) {
    const Options& o = s.options;
    Json ids = Json::array();
    // One mask for each id, so the operator sees how many are set.
    for (size_t i = 0; i < o.imageClientIds.size(); ++i) ids.push_back("set (hidden)");
    return {
        {"listen", o.listenAddress + ":" + std::to_string(o.port) + (o.port == 0 ? " (any free port)" : "")},
        {"public_url", s.publicUrl},
        {"data", o.dataDir},
        {"modules", o.modulesDir.empty() ? defaultModulesDir() : o.modulesDir},
        {"server_key", masked(o.serverKey)},
        {"http_key", masked(o.httpKey)},
        {"client_id", ids},
        {"operator_key", s.operatorKey.path.empty() ? std::string("set in the settings (hidden)")
                                                    : "kept in " + s.operatorKey.path.string() + " (hidden)"},
        {"token_lifetime", o.tokenLifetime},
        {"refresh_lifetime", o.refreshLifetime},
        {"inbox_max_age", o.inboxMaxAge},
        {"keep_pictures_days", o.keepPicturesDays},
        {"keep_analytics_days", o.keepAnalyticsDays},
        {"retention_sweep_seconds", o.retentionSweepSeconds},
        {"max_image_bytes", o.maxImageBytes},
        {"threads",
         o.threads == 0 ? std::string("one per processor (at most 8)") : std::to_string(o.threads)},
    };
}

std::string consoleCsv(Services& s, bool all, int64_t from, int64_t to) {
    const size_t scenarios = fieldIndex("scenarios");
    // The lambda and the pointer passed below refer to locals, which is fine only while
    // analyticsCsv uses them during the call.
    const CsvColumn stories{"stories", "scenarios",
                            [&](const AnalyticsRow& row) { return storiesText(row.fields[scenarios]); }};
    return analyticsCsv(s.analytics.records(all, from, to), &stories);
}

}  // namespace brightfield::hub
