/*
 * Answers the requests under /console. routeConsole serves asset files and takes the sign-in post
 * before it looks up a session, since both must work for a browser that has none. With a session,
 * the page goes out with that session's form token written into it, and api() wants the token back
 * with each post, together with the hub's own origin; a GET needs the session cookie alone.
 * Everything but the asset files passes through guarded(), so those answers are not cached.
 */
#include "hub/console/console.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "hub/auth/operator_key.h"
#include "hub/console/console_access.h"
#include "hub/console/console_api.h"
#include "hub/console/console_assets.h"
#include "hub/core/log.h"
#include "hub/services/retention.h"
#include "hub/services/services.h"
#include "hub/util/clock.h"
#include "platform/base/form.h"

namespace brightfield::hub {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kAssets = "/console/assets/";
// api() cuts this prefix off the path by its length, so the closing slash belongs to it:
// "/console/api/visits.csv" leaves "visits.csv".
constexpr std::string_view kApi = "/console/api/";
// The page runs only its own script and style, and no other site may frame it.
constexpr std::string_view kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// For answers that may show operator data: no-store keeps them out of caches, and nosniff holds
// the browser to the declared type.
Response guarded(Response res) {
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("X-Frame-Options", "DENY");
    res.set("Referrer-Policy", "same-origin");  // "no-referrer" would send "Origin: null" on posts
    return res;
}

Response text(const Request& req, http::status status, std::string body) {
    return guarded(makeResponse(req, status, std::move(body) + "\n", "text/plain; charset=utf-8"));
}

// The replace handler puts U+FFFD where a string is not valid UTF-8; the default handler would
// throw, and one odd stored field would cost the whole answer.
Response json(const Request& req, const Json& body) {
    return guarded(jsonResponse(req, 200, body.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

// A name with none of the listed endings goes out as JSON, as catalogue.json does.
std::string typeOf(std::string_view name) {
    if (name.ends_with(".html")) return "text/html; charset=utf-8";
    if (name.ends_with(".css")) return "text/css; charset=utf-8";
    if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
    return "application/json";
}

// A built-in page with its {{NAME}} placeholder replaced by `value` (HTML-escaped).
Response page(const Request& req, http::status status, std::string_view name, std::string_view placeholder,
              std::string_view value) {
    const ConsoleAsset* asset = consoleAsset(name);
    // The body is copied because the placeholders are replaced in it, while the built-in text is
    // shared by all requests.
    std::string body(asset ? asset->body
                           : std::string_view("The console's page is missing from this build\n"));
    // A placeholder may stand in text or in a double-quoted attribute; an apostrophe passes
    // through as it is.
    std::string escaped;
    for (char c : value) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    const std::string mark = "{{" + std::string(placeholder) + "}}";
    // The search goes on behind the inserted text, so a value that itself contains the mark is not
    // expanded again and the loop ends.
    for (size_t at = body.find(mark); at != std::string::npos; at = body.find(mark, at + escaped.size()))
        body.replace(at, mark.size(), escaped);
    Response res = guarded(makeResponse(req, status, std::move(body), "text/html; charset=utf-8"));
    res.set("Content-Security-Policy", kPagePolicy);
    return res;
}

// An empty message just removes the placeholder, leaving the plain form.
Response loginPage(const Request& req, http::status status, std::string_view message) {
    return page(req, status, "login.html", "MESSAGE", message);
}

// A query parameter as Unix milliseconds; `fallback` when it is absent, nullopt when it is not
// a whole number.
std::optional<int64_t> millisParam(const Target& target, std::string_view name, int64_t fallback) {
    const std::string* v = target.first(name);
    // "?from=" with nothing behind it counts as absent too.
    if (!v || v->empty()) return fallback;
    int64_t out = 0;
    auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
    // from_chars stops at the first character it cannot use, so "12ab" reads as 12 with `end` at
    // the "a"; only the second test turns it down. A number too large for int64_t sets `ec`.
    if (ec != std::errc{} || end != v->data() + v->size()) return std::nullopt;
    return out;
}

// Trades the operator key for a session. The origin is checked before the key is read, so a form
// on another site cannot sign a browser in.
Response signIn(Services& s, const Request& req) {
    if (!fromOwnOrigin(req, s.publicUrl))
        return text(req, http::status::forbidden, "Sign in from the console's own page");
    auto form = platform::parseForm(req.body());
    const std::string* key = form ? platform::formValue(*form, "key") : nullptr;
    // A body that does not parse, a missing field and a wrong key all end here and get the same
    // answer.
    if (!key || !sameKey(*key, s.operatorKey.key)) {
        logWarn("console: a sign-in with a wrong operator key was refused");
        return loginPage(req, http::status::unauthorized, "That is not the operator key.");
    }
    ConsoleSession session = s.consoleSessions.open(unixMillis());
    logInfo("console: an operator signed in");
    // 303 makes the browser fetch /console with a GET, so a reload does not post the key again.
    // The cookie must travel in this same answer for that GET to find its session.
    Response res = guarded(makeResponse(req, http::status::see_other, "", "text/plain"));
    res.set(http::field::location, "/console");
    res.set(http::field::set_cookie, sessionCookie(session));
    return res;
}

// Expects a path that starts with kApi and a session already found open. The GET branch always
// returns, so what follows it deals with posts only.
Response api(Services& s, const Request& req, const Target& target, const ConsoleSession& session) {
    const std::string_view name = std::string_view(target.path).substr(kApi.size());
    const int64_t now = unixMillis();
    if (req.method() == http::verb::get) {
        if (name == "status") return json(req, consoleStatus(s, now));
        if (name == "settings") return json(req, consoleSettings(s));
        if (name == "visits" || name == "visits.csv") {
            // A missing bound becomes the end of the int64_t range, so a call with neither
            // parameter is not limited in time.
            auto from = millisParam(target, "from", INT64_MIN);
            auto to = millisParam(target, "to", INT64_MAX);
            if (!from || !to)
                return text(req, http::status::bad_request, "from and to must be Unix milliseconds");
            if (name == "visits") return json(req, consoleVisits(s, *from, *to));
            const std::string* all = target.first("all");
            // Being present is enough unless the value is "0" or "false": "?all=" and "?all=1"
            // both ask for the full export.
            const bool every = all && *all != "0" && *all != "false";
            Response res = guarded(makeResponse(req, http::status::ok, consoleCsv(s, every, *from, *to),
                                                "text/csv; charset=utf-8"));
            res.set(http::field::content_disposition, every ? "attachment; filename=\"visits-all.csv\""
                                                            : "attachment; filename=\"visits.csv\"");
            return res;
        }
        return text(req, http::status::not_found, "No such console call");
    }
    if (req.method() != http::verb::post) return text(req, http::status::method_not_allowed, "GET or POST");
    // The cookie shows which browser is asking, the token that the page itself sent the request.
    // This comes before the name is compared, so an unknown action without the token gets 403, not
    // 404.
    if (!fromOwnOrigin(req, s.publicUrl) || !carriesConsoleToken(req, session)) {
        logWarn("console: an action without the page's token or from another origin was refused");
        return text(req, http::status::forbidden, "Actions come only from the console's own page");
    }
    if (name == "erase") {
        auto body = Json::parse(req.body(), nullptr, false);
        // Broken JSON parses to a discarded value, which is not an object. The order matters:
        // get<std::string>() throws on another type, so the type is tested first.
        if (!body.is_object() || !body.contains("id") || !body["id"].is_string() ||
            body["id"].get<std::string>().empty())
            return text(req, http::status::bad_request, "The body must be {\"id\": \"VISIT_ID\"}");
        Removed removed = eraseVisit(s.images, s.analytics, body["id"].get<std::string>());
        // The log gets the counts, not the visit's id.
        logInfo("console: erased a visit (" + std::to_string(removed.pictures) + " pictures, " +
                std::to_string(removed.records) + " analytics records)");
        return json(req, {{"pictures", removed.pictures}, {"records", removed.records}});
    }
    if (name == "purge") {
        // `now` is in milliseconds and is passed on in seconds.
        Removed removed = purgeExpired(s.images, s.analytics, now / 1000, s.options.keepPicturesDays,
                                       s.options.keepAnalyticsDays);
        logInfo("console: purged expired data (" + std::to_string(removed.pictures) + " pictures, " +
                std::to_string(removed.records) + " analytics records)");
        return json(req, {{"pictures", removed.pictures}, {"records", removed.records}});
    }
    if (name == "logout") {
        // `session` refers to the copy routeConsole holds, so it stays valid after the close. The
        // cookie sent below only clears the browser's side.
        s.consoleSessions.close(session.id);
        Response res = json(req, Json::object());
        res.set(http::field::set_cookie, endedSessionCookie());
        return res;
    }
    return text(req, http::status::not_found, "No such console call");
}

}  // namespace

// The slash in the prefix keeps out paths such as "/consoles".
bool isConsolePath(std::string_view path) { return path == "/console" || path.starts_with("/console/"); }

Response routeConsole(Services& s, const Request& req, const Target& target) {
    const std::string& path = target.path;
    if (path.starts_with(kAssets) && req.method() == http::verb::get) {
        const std::string_view name = std::string_view(path).substr(kAssets.size());
        const ConsoleAsset* asset = consoleAsset(name);
        // The pages are refused here because they would go out with their placeholders unfilled
        // and without the page policy.
        if (!asset || name.ends_with(".html")) return text(req, http::status::not_found, "No such file");
        Response res = makeResponse(req, http::status::ok, std::string(asset->body), typeOf(name));
        // The browser may store the file but must ask the hub before using it again; the no-store
        // of guarded() would forbid even the storing.
        res.set(http::field::cache_control, "no-cache");
        res.set("X-Content-Type-Options", "nosniff");
        return res;
    }
    if (path == "/console/login" && req.method() == http::verb::post) return signIn(s, req);
    auto session = consoleSessionOf(s.consoleSessions, req, unixMillis());
    if (path == "/console" || path == "/console/") {
        if (req.method() != http::verb::get) return text(req, http::status::method_not_allowed, "GET");
        // A first visit is no failure, so the form comes with 200; signIn sends it with 401 after
        // a wrong key.
        if (!session) return loginPage(req, http::status::ok, "");
        return page(req, http::status::ok, "index.html", "TOKEN", session->token);
    }
    if (path.starts_with(kApi)) {
        // API calls get a plain 401 in place of the sign-in form.
        if (!session) return text(req, http::status::unauthorized, "Sign in to the console first");
        return api(s, req, target, *session);
    }
    return text(req, http::status::not_found, "No such console page");
}

}  // namespace brightfield::hub
