#pragma once
// The analytics sink: every posted form is stored as received (its twelve fields and the time);
// the CSV export gives the latest record of every visit, or every record.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hub/net/types.h"
#include "hub/storage/database.h"

namespace brightfield::hub {

inline constexpr std::array<std::string_view, 12> kAnalyticsFields = {
    "id",     "language", "flag",        "sport",        "avatar",   "scenarios",
    "rating", "score",    "multiplayer", "singleplayer", "duration", "age"};

// One stored record: when it came (Unix milliseconds) and its twelve fields in field order.
struct AnalyticsRow {
    int64_t time = 0;
    std::array<std::string, kAnalyticsFields.size()> fields;
};

class AnalyticsSink {
public:
    explicit AnalyticsSink(Database& db) : db_(db) {}

    Response post(const Request& req);
    Response exportCsv(const Request& req, bool all);

    // The records stored from `from` to before `to` (Unix milliseconds) in the order they came:
    // every one, or only the latest of each visit id among them.
    std::vector<AnalyticsRow> records(bool all, int64_t from = INT64_MIN, int64_t to = INT64_MAX);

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
// The export's time column: "2006-01-02T15:04:05.123Z".
std::string csvTime(int64_t unixMillis);

// A column a CSV export adds after one of the record's fields, computed from the record.
struct CsvColumn {
    std::string_view name;
    std::string_view after;  // a field name
    std::function<std::string(const AnalyticsRow&)> value;
};
// The rows as CSV text: a header line, then "time" and the twelve fields (and `extra`), CRLF.
std::string analyticsCsv(const std::vector<AnalyticsRow>& rows, const CsvColumn* extra = nullptr);

}  // namespace brightfield::hub
