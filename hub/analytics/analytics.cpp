/*
 * Stores posted analytics forms as database rows and turns rows back into CSV text. A form is
 * checked in full before the one insert, so a refused form leaves nothing behind. Reading goes the
 * other way: records picks rows by time, analyticsCsv lays them out, and each field passes through
 * csvCell, which first defuses formulas and then quotes. The order of kAnalyticsFields ties these
 * paths together, since the insert, both selects and the export columns follow it; a change there
 * must be made in all of them.
 */
#include "hub/analytics/analytics.h"

#include "hub/util/clock.h"
#include "platform/base/form.h"
#include "platform/base/utf.h"

namespace brightfield::hub {
namespace {

// Counted in bytes before sanitizeUtf8 runs: a value of 2048 passes, one of 2049 refuses the whole
// form.
constexpr size_t kMaxFieldBytes = 2048;

// Where a spreadsheet may start a new cell when it splits text: the separators it offers
// (comma, semicolon, tab) and line ends.
constexpr std::string_view kCellBreaks = ",;\t\r\n";
// What makes a spreadsheet read a cell as a formula.
constexpr std::string_view kFormulaStarts = "=+-@\t\r";

// A plain decimal number ("-3", "+2.5", "10"): read as a number, never as a formula.
bool isPlainNumber(std::string_view v) {
    // Only one sign is dropped, so "--3" fails at its second "-" and still counts as a formula.
    if (!v.empty() && (v[0] == '-' || v[0] == '+')) v.remove_prefix(1);
    bool digits = false, point = false;
    for (char c : v) {
        if (c >= '0' && c <= '9') digits = true;
        else if (c == '.' && !point) point = true;
        else return false;
    }
    // A sign or point alone has no digit and is no number, while "5." and ".5" are.
    return digits;
}

// Every part of the text that could become a cell of its own (the start, and the text after
// each break) and would start a formula gets a leading "'".
std::string defused(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 1);
    for (size_t i = 0; i < value.size(); ++i) {
        const bool partStart = i == 0 || kCellBreaks.find(value[i - 1]) != std::string_view::npos;
        if (partStart && kFormulaStarts.find(value[i]) != std::string_view::npos) {
            // The number test sees just this part, up to the next break. In "=1+1,-3" the first
            // part "=1+1" gets a "'", the inner "+" starts no part, and "-3" is a plain number,
            // which gives "'=1+1,-3".
            size_t end = value.find_first_of(kCellBreaks, i + 1);
            if (!isPlainNumber(value.substr(i, end == std::string_view::npos ? end : end - i))) out += '\'';
        }
        out += value[i];
    }
    return out;
}

}  // namespace

std::string csvCell(std::string_view raw) {
    const std::string value = defused(raw);
    // Semicolons and tabs alone need no quotes, as the export separates cells with commas. Inside
    // quotes each quote is doubled: a"b becomes "a""b".
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

Response AnalyticsSink::post(const Request& req) {
    auto form = platform::parseForm(req.body());
    if (!form)
        return makeResponse(req, http::status::bad_request, "The form is not valid URL-encoded text\n",
                            "text/plain");
    const std::string* id = platform::formValue(*form, "id");
    if (!id || id->empty())
        return makeResponse(req, http::status::bad_request, "The form has no \"id\"\n", "text/plain");
    std::array<std::string, kAnalyticsFields.size()> values;
    for (size_t i = 0; i < kAnalyticsFields.size(); ++i) {
        const std::string* v = platform::formValue(*form, kAnalyticsFields[i]);
        if (v && v->size() > kMaxFieldBytes)
            return makeResponse(req, http::status::bad_request,
                                "The field \"" + std::string(kAnalyticsFields[i]) + "\" is too long\n",
                                "text/plain");
        // A missing field is stored as empty text; only "id" is required.
        values[i] = v ? platform::sanitizeUtf8(*v) : std::string();
    }
    const int64_t now = unixMillis();
    db_.write([&](Connection& c) {
        auto& s = c.prepare(
            "INSERT INTO analytics(time,id,language,flag,sport,avatar,scenarios,rating,score,multiplayer,"
            "singleplayer,duration,age) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
        s.bind(1, now);
        // The time holds parameter 1, so values[0], the id, goes to 2 and values[11], the age, to
        // 13.
        for (size_t i = 0; i < values.size(); ++i) s.bind(int(i) + 2, values[i]);
        s.step();
        s.reset();
    });
    return makeResponse(req, http::status::ok, "{\"result\":\"success\"}", "application/json");
}

std::string csvTime(int64_t ms) {
    // The last character of the stamp is its "Z", and the milliseconds go in before it:
    // 1136214245123 gives "2006-01-02T15:04:05Z", then "2006-01-02T15:04:05.123Z".
    std::string stamp = rfc3339(ms / 1000);
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03d", int(ms % 1000));
    stamp.insert(stamp.size() - 1, millis);
    return stamp;
}

std::vector<AnalyticsRow> AnalyticsSink::records(bool all, int64_t from, int64_t to) {
    std::vector<AnalyticsRow> rows;
    auto c = db_.acquire();
    // Both selects return the same thirteen columns, so one loop reads either. The second takes
    // the highest seq of each id inside the time range, so a visit with newer records from `to`
    // onwards still appears with its latest one before that.
    auto& q =
        all ? c->prepare(
                  "SELECT time,id,language,flag,sport,avatar,scenarios,rating,score,multiplayer,"
                  "singleplayer,duration,age FROM analytics WHERE time>=?1 AND time<?2 ORDER BY seq")
            : c->prepare(
                  "SELECT a.time,a.id,a.language,a.flag,a.sport,a.avatar,a.scenarios,a.rating,a.score,"
                  "a.multiplayer,a.singleplayer,a.duration,a.age FROM analytics a "
                  "JOIN (SELECT id, MAX(seq) AS seq FROM analytics WHERE time>=?1 AND time<?2 GROUP BY id) "
                  "latest ON latest.seq = a.seq ORDER BY a.seq");
    q.bind(1, from).bind(2, to);
    while (q.step()) {
        AnalyticsRow& row = rows.emplace_back();
        row.time = q.integer(0);
        for (size_t i = 0; i < kAnalyticsFields.size(); ++i) row.fields[i] = q.text(int(i) + 1);
    }
    q.reset();
    return rows;
}

std::string analyticsCsv(const std::vector<AnalyticsRow>& rows, const CsvColumn* extra) {
    std::string csv = "time";
    // One past the last field means no extra column. It stays so when `extra` is null or its
    // `after` names no field, and then neither the header nor a row gets the cell.
    size_t extraAfter = kAnalyticsFields.size();
    for (size_t i = 0; i < kAnalyticsFields.size(); ++i) {
        csv += ',';
        csv += kAnalyticsFields[i];
        if (extra && kAnalyticsFields[i] == extra->after) {
            extraAfter = i;
            csv += ',';
            csv += csvCell(extra->name);
        }
    }
    csv += "\r\n";
    for (const AnalyticsRow& row : rows) {
        csv += csvTime(row.time);
        for (size_t i = 0; i < row.fields.size(); ++i) {
            csv += ',';
            csv += csvCell(row.fields[i]);
            if (i == extraAfter) {
                csv += ',';
                // Reached only if the header loop matched `after`, so `extra` is not null here.
                csv += csvCell(extra->value(row));
            }
        }
        csv += "\r\n";
    }
    return csv;
}

Response AnalyticsSink::exportCsv(const Request& req, bool all) {
    std::string csv = analyticsCsv(records(all));
    Response res = makeResponse(req, http::status::ok, std::move(csv), "text/csv; charset=utf-8");
    res.set(http::field::content_disposition,
            all ? "attachment; filename=\"analytics-all.csv\"" : "attachment; filename=\"analytics.csv\"");
    return res;
}

size_t AnalyticsSink::removeStoredBefore(int64_t before, int limit) {
    // The limit sits in an inner select that picks the seq values to delete. It has no order, so
    // when more than `limit` records are old enough, which of them go first is not fixed.
    return removeBatch(
        db_, "DELETE FROM analytics WHERE seq IN (SELECT seq FROM analytics WHERE time < ? LIMIT ?)", before,
        limit);
}

size_t AnalyticsSink::removeVisit(std::string_view id, std::vector<std::string>& avatars) {
    size_t removed = 0;
    db_.write([&](Connection& c) {
        // The avatar texts must be read before the delete, which would lose them. They are
        // appended to what `avatars` already holds, one for each record, so empty and repeated
        // texts can occur.
        auto& q = c.prepare("SELECT avatar FROM analytics WHERE id=?");
        q.bind(1, id);
        while (q.step()) avatars.push_back(q.text(0));
        q.reset();
        auto& d = c.prepare("DELETE FROM analytics WHERE id=?");
        d.bind(1, id);
        d.step();
        d.reset();
        // Read straight after the delete, before another statement can change the count.
        removed = size_t(c.changes());
    });
    return removed;
}

}  // namespace brightfield::hub
