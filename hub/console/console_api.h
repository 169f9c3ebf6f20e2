#pragma once
// What the operator console's page asks for under /console/api: the live status, the visits of a
// time range (the page draws its charts and tables from them), the settings in force with the
// secrets masked, and the CSV export with the stories' names beside their codes.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace brightfield::hub {

struct Services;

inline constexpr int64_t kTabletWindowMs = 30 * 60 * 1000;  // a tablet counts as up this long
inline constexpr int64_t kLobbyWindowMs = 10 * 60 * 1000;   // the game ignores older "Info"s

// Tablets, lobbies, partner games, refusals, pictures, retention and warnings at `nowMs`.
nlohmann::json consoleStatus(Services& s, int64_t nowMs);
// Every visit with a record stored from `from` to before `to`: its latest record, decoded.
nlohmann::json consoleVisits(Services& s, int64_t from, int64_t to);
nlohmann::json consoleSettings(const Services& s);
// The export of /analytics.csv for that range with a "stories" column after "scenarios".
std::string consoleCsv(Services& s, bool all, int64_t from, int64_t to);
// What an operator should fix before the event: links tablets cannot reach, default keys.
std::vector<std::string> consoleWarnings(const Services& s);

// A tablet's short label: the first 8 characters of its tag (itself a keyed hash).
std::string tabletLabel(std::string_view tag);

}  // namespace brightfield::hub
