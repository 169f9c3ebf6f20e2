/*
 * Finds the handler for a complete REST request and turns exceptions into error replies. route()
 * parses the target, answers OPTIONS, then tries the console, operator, POST, RPC and GET paths in
 * turn and ends in a 404. Endpoints counted purely by client address take their rate token here,
 * while refresh and RPC calls take theirs in the handler, where a token has named the account.
 * Uploads and analytics posts leave through noted(), which records them for the console.
 * bodyLimitFor() serves a caller that has to bound the body before route() gets the request.
 */
#include "hub/http/router.h"

#include <nlohmann/json.hpp>

#include "hub/console/console.h"
#include "hub/core/api_error.h"
#include "hub/core/log.h"
#include "hub/http/api.h"
#include "hub/net/operator_access.h"
#include "hub/net/rate_limit.h"
#include "hub/services/retention.h"
#include "hub/services/services.h"
#include "hub/util/clock.h"
#include "platform/base/form.h"

namespace brightfield::hub {

namespace {
constexpr size_t kApiBodyLimit = 256 * 1024;
constexpr std::string_view kRpcPrefix = "/v2/rpc/";
constexpr std::string_view kOperatorVisits = "/operator/visits/";

// The name of a call as the console shows a tablet's last one: picture links stay out of it.
std::string callName(const Request& req, const std::string& path) {
    std::string name(req.method_string());
    if (path.rfind("/i/", 0) == 0) return name + " a picture";
    // The client chooses how long a path is, so only its first 64 bytes are kept.
    return name + " " + path.substr(0, 64);
}

// Notes for the console what an upload or analytics post came to.
Response noted(Services& s, const Request& req, const ClientInfo& client, const std::string& path,
               Response res) {
    const int64_t now = unixMillis();
    const bool analytics = path == "/analytics";
    // Counts refusals of every kind alike: the cross-site check, the rate limit and the endpoint's
    // own errors.
    if (res.result_int() >= 400) {
        s.activity.refused(analytics ? RecentActivity::Refused::Analytics : RecentActivity::Refused::Upload,
                           now);
    } else if (analytics) {
        // The form is parsed here just for the visit id; a body without one is accepted but not
        // noted.
        auto form = platform::parseForm(req.body());
        if (const std::string* id = form ? platform::formValue(*form, "id") : nullptr)
            s.activity.analyticsPosted(*id, client.ip, now);
    }
    return res;
}
}  // namespace

size_t bodyLimitFor(const Services& services, std::string_view target) {
    // Works on the raw target, so the query is cut off by hand: "/3/image.xml?x=1" still gets the
    // upload limit.
    if (target.substr(0, target.find('?')) == "/3/image.xml") return services.images.maxRequestBytes();
    return kApiBodyLimit;
}

Response route(Services& s, const Request& req, const ClientInfo& client) {
    Target target = parseTarget(req.target());
    if (!target.valid) return apiErrorResponse(req, grpc::InvalidArgument, "Invalid request target");
    const auto method = req.method();
    const std::string& path = target.path;

    // A browser's preflight request carries no credentials, so it is answered for any path ahead
    // of the key and rate checks.
    if (method == http::verb::options) {
        Response res = makeResponse(req, http::status::ok, "", "text/plain");
        res.set(http::field::access_control_allow_methods, "GET, POST, PUT, DELETE, OPTIONS");
        res.set(http::field::access_control_allow_headers, "Authorization, Content-Type, Accept");
        return res;
    }

    try {
        // The console's own requests are handled before the activity note, so they do not show up
        // as a tablet's last call.
        if (isConsolePath(path)) return routeConsole(s, req, target);
        if (path != "/favicon.ico") s.activity.call(client.ip, callName(req, path), unixMillis());
        // The path must be longer than the prefix: without a visit id the request falls through to
        // the 404.
        if (method == http::verb::delete_ && path.size() > kOperatorVisits.size() &&
            path.compare(0, kOperatorVisits.size(), kOperatorVisits) == 0) {
            if (!carriesOperatorKey(req, s.operatorKey.key)) return operatorKeyRequired(req);
            const std::string visit = path.substr(kOperatorVisits.size());
            Removed removed = eraseVisit(s.images, s.analytics, visit);
            // Logs how much was removed but leaves the visit id out.
            logInfo("operator: erased a visit (" + std::to_string(removed.pictures) + " pictures, " +
                    std::to_string(removed.records) + " analytics records)");
            return jsonResponse(
                req, 200,
                nlohmann::json{{"pictures", removed.pictures}, {"records", removed.records}}.dump());
        }
        if (method == http::verb::post) {
            const bool device = path == "/v2/account/authenticate/device";
            if (device || path == "/v2/account/authenticate/email") {
                // No account yet: sign-ins count by address.
                if (!s.rates.authentication.take(addressKey(client.ip))) return tooManyRequests(req);
                return device ? api::authenticateDevice(s, req, target)
                              : api::authenticateEmail(s, req, target);
            }
            // Takes no token here: the handler counts by account when the refresh token is good.
            if (path == "/v2/account/session/refresh") return api::refreshSession(s, req, client);
            if (path == "/3/image.xml" || path == "/analytics") {
                // Comes before the rate checks, so a page of another site cannot use up the tokens
                // of the address its visitor is behind.
                if (crossSiteRequest(req, s.publicUrl))
                    return noted(s, req, client, path, crossSiteRefused(req));
                // Neither post names its sender: the upload's Client-ID is the one every tablet
                // of an event has, the record's visit id is the client's to choose.
                // Each refusal in the endpoint's own reply form.
                if (path == "/analytics") {
                    if (!s.rates.analytics.take(addressKey(client.ip)))
                        return noted(s, req, client, path,
                                     makeResponse(req, http::status::too_many_requests,
                                                  std::string(kTooManyRequests) + "\n", "text/plain"));
                    return noted(s, req, client, path, s.analytics.post(req));
                }
                if (!s.rates.upload.take(addressKey(client.ip)))
                    return noted(s, req, client, path, s.images.xmlError(req, 429, kTooManyRequests));
                return noted(s, req, client, path, s.images.upload(req));
            }
        }
        // The rest of the path is the function's id, slashes included; the bare prefix ends in the
        // 404.
        if ((method == http::verb::post || method == http::verb::get) && path.size() > kRpcPrefix.size() &&
            path.compare(0, kRpcPrefix.size(), kRpcPrefix) == 0)
            return api::rpc(s, req, target, path.substr(kRpcPrefix.size()), client);
        if (method == http::verb::get) {
            if (path == "/healthcheck") return jsonResponse(req, 200, "{}");
            if (path == "/analytics.csv") {
                if (!carriesOperatorKey(req, s.operatorKey.key)) return operatorKeyRequired(req);
                // Only "0" and "false" switch it off; any other value, even an empty one, asks for
                // all.
                const std::string* all = target.first("all");
                return s.analytics.exportCsv(req, all && *all != "0" && *all != "false");
            }
            constexpr std::string_view images = "/i/";
            // The + 4 demands at least one character between "/i/" and ".png". For "/i/a/b.png",
            // 10 characters long, substr(3, 3) gives the key "a/b".
            if (path.size() > images.size() + 4 && path.compare(0, images.size(), images) == 0 &&
                path.compare(path.size() - 4, 4, ".png") == 0)
                return s.images.download(req, std::string_view(path).substr(3, path.size() - 7));
        }
    } catch (const ApiError& e) {
        // An ApiError's text is meant for the client and goes out as it is.
        return apiErrorResponse(req, e.code(), e.what());
    } catch (const std::exception& e) {
        // A picture's path is its key: the log keeps only the folder.
        const std::string shown = path.rfind("/i/", 0) == 0 ? std::string("/i/...") : std::string(path);
        logError(std::string("request ") + std::string(req.method_string()) + " " + shown +
                 " failed: " + e.what());
        // The cause stays in the log, and the client gets just this general text.
        return apiErrorResponse(req, grpc::Internal, "Internal server error");
    }
    // A known path asked with the wrong method ends here too: GET /analytics gives a 404, not a
    // 405.
    return apiErrorResponse(req, grpc::NotFound, "Not Found");
}

}  // namespace brightfield::hub
