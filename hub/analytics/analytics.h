#pragma once
// The analytics sink: every posted form is stored as received (its twelve fields and the time);
// the CSV export gives the latest record of every visit, or every record.
#include <array>
#include <string_view>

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

private:
    Database& db_;
};

// One CSV cell: quoted when needed; text a spreadsheet would run as a formula gets a leading "'".
std::string csvCell(std::string_view value);

}  // namespace brightfield::hub
