/*
 * Reads and writes what marks a signed-in browser: the session id in a cookie and the form token
 * in a header. consoleSessionOf comes first, as carriesConsoleToken compares the header with the
 * session it found.
 */
#include "hub/console/console_access.h"

#include "hub/auth/operator_key.h"
#include "hub/net/operator_access.h"
#include "platform/base/strings.h"

namespace brightfield::hub {

std::string cookieValue(const Request& req, std::string_view name) {
    // A request may have several Cookie fields; the first pair with the name wins.
    for (const auto& field : req) {
        if (field.name() != http::field::cookie) continue;
        std::string_view rest = field.value();
        while (!rest.empty()) {
            size_t end = rest.find(';');
            std::string_view pair = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
            // Only the first "=" splits the pair, so a value may contain more of them.
            size_t eq = pair.find('=');
            if (eq != std::string_view::npos && pair.substr(0, eq) == name)
                return std::string(pair.substr(eq + 1));
        }
    }
    return {};
}

std::optional<ConsoleSession> consoleSessionOf(ConsoleSessions& sessions, const Request& req, int64_t nowMs) {
    const std::string id = cookieValue(req, kConsoleCookie);
    if (id.empty()) return std::nullopt;
    return sessions.find(id, nowMs);
}

bool fromOwnOrigin(const Request& req, std::string_view publicUrl) {
    // A request with neither header is refused, as the missing one reads as empty.
    if (req.find(http::field::origin) == req.end())
        return platform::lower(req["Sec-Fetch-Site"]) == "same-origin";
    return !crossSiteRequest(req, publicUrl);
}

bool carriesConsoleToken(const Request& req, const ConsoleSession& session) {
    std::string_view given = req[kConsoleTokenHeader];
    // The first test keeps a missing header from ever matching an empty token.
    return !given.empty() && sameKey(given, session.token);
}

std::string sessionCookie(const ConsoleSession& session) {
    return std::string(kConsoleCookie) + "=" + session.id +
           "; Path=/console; HttpOnly; SameSite=Strict; Max-Age=" +
           std::to_string(ConsoleSessions::kLifetimeMs / 1000);
}

std::string endedSessionCookie() {
    // The path must equal the one in sessionCookie, or the browser keeps the old cookie.
    return std::string(kConsoleCookie) + "=; Path=/console; HttpOnly; SameSite=Strict; Max-Age=0";
}

}  // namespace brightfield::hub
