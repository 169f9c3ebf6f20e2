#pragma once
// Who may use the operator console: a browser that signed in with the operator key holds a
// session cookie (HttpOnly, SameSite=Strict, path /console); every action it takes also carries
// the session's form token in the X-Console-Token header and comes from the hub's own origin.
#include <optional>
#include <string>
#include <string_view>

#include "hub/auth/console_sessions.h"
#include "hub/net/types.h"

namespace brightfield::hub {

inline constexpr std::string_view kConsoleCookie = "bf_console";
inline constexpr std::string_view kConsoleTokenHeader = "X-Console-Token";

// The value of the cookie `name` in the request's Cookie headers; empty when it has none.
std::string cookieValue(const Request& req, std::string_view name);

// The session the request's cookie names, when it is open.
std::optional<ConsoleSession> consoleSessionOf(ConsoleSessions& sessions, const Request& req, int64_t nowMs);

// True when a browser's post says it comes from the hub's own page: an Origin that is the
// public URL's or the request's own host (or, without an Origin, "Sec-Fetch-Site: same-origin").
bool fromOwnOrigin(const Request& req, std::string_view publicUrl);

// True when the request carries the session's form token.
bool carriesConsoleToken(const Request& req, const ConsoleSession& session);

// The Set-Cookie value that opens the session, and the one that ends it in the browser.
std::string sessionCookie(const ConsoleSession& session);
std::string endedSessionCookie();

}  // namespace brightfield::hub
