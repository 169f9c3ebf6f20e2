#pragma once
// The analytics sink: every posted form is stored as received (its twelve fields and the time);
// the CSV export gives the latest record of every visit, or every record.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "hub/net/types.h"
#include "hub/storage/database.h"

namespace brightfield::hub {

inline constexpr std::array<std::string_view, 12> kAnalyticsFields = {
    "id",     "language", "flag",        "sport",        "avatar",   "scenarios",
    "rating", "score",    "multiplayer", "singleplayer", "duration", "age"};

class AnalyticsSink {
public:
    explicit AnalyticsSink(Database& db) : db_(db) {}

    Response post(const Request& req);
    Response exportCsv(const Request& req, bool all);

    // Removes up to `limit` records stored before `before` (Unix milliseconds), in one
    // transaction; returns how many.
    size_t removeStoredBefore(int64_t before, int limit);
    // Removes every record of one visit id; returns how many, and the texts of their avatar
    // fields (the links of the visit's pictures) in `avatars`.
    size_t removeVisit(std::string_view id, std::vector<std::string>& avatars);

private:
    Database& db_;
};

// One CSV cell: quoted when needed; the text, and each part of it after a comma, semicolon, tab
// or line end, that a spreadsheet would run as a formula gets a leading "'" (plain decimal
// numbers such as "-3" stay as they are).
std::string csvCell(std::string_view value);

}  // namespace brightfield::hub
