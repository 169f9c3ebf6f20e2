#include "hub/analytics/analytics.h"

#include <cstdlib>

#include "hub/util/clock.h"
#include "platform/base/form.h"
#include "platform/base/utf.h"

namespace brightfield::hub {
namespace {

constexpr size_t kMaxFieldBytes = 2048;

bool isNumber(std::string_view v) {
    if (v.empty()) return false;
    char* end = nullptr;
    std::string s(v);
    std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size();
}

}  // namespace

std::string csvCell(std::string_view raw) {
    std::string value(raw);
    if (!value.empty() && std::string_view("=+-@\t\r").find(value[0]) != std::string_view::npos &&
        !isNumber(value))
        value.insert(value.begin(), '\'');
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
        values[i] = v ? platform::sanitizeUtf8(*v) : std::string();
    }
    const int64_t now = unixMillis();
    db_.write([&](Connection& c) {
        auto& s = c.prepare(
            "INSERT INTO analytics(time,id,language,flag,sport,avatar,scenarios,rating,score,multiplayer,"
            "singleplayer,duration,age) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
        s.bind(1, now);
        for (size_t i = 0; i < values.size(); ++i) s.bind(int(i) + 2, values[i]);
        s.step();
        s.reset();
    });
    return makeResponse(req, http::status::ok, "{\"result\":\"success\"}", "application/json");
}

Response AnalyticsSink::exportCsv(const Request& req, bool all) {
    std::string csv = "time";
    for (auto f : kAnalyticsFields) {
        csv += ',';
        csv += f;
    }
    csv += "\r\n";
    auto c = db_.acquire();
    auto& q =
        all ? c->prepare(
                  "SELECT time,id,language,flag,sport,avatar,scenarios,rating,score,multiplayer,singleplayer,"
                  "duration,age FROM analytics ORDER BY seq")
            : c->prepare(
                  "SELECT a.time,a.id,a.language,a.flag,a.sport,a.avatar,a.scenarios,a.rating,a.score,"
                  "a.multiplayer,a.singleplayer,a.duration,a.age FROM analytics a "
                  "JOIN (SELECT id, MAX(seq) AS seq FROM analytics GROUP BY id) latest ON latest.seq = a.seq "
                  "ORDER BY a.seq");
    while (q.step()) {
        int64_t ms = q.integer(0);
        std::string stamp = rfc3339(ms / 1000);
        char millis[8];
        std::snprintf(millis, sizeof millis, ".%03d", int(ms % 1000));
        stamp.insert(stamp.size() - 1, millis);
        csv += stamp;
        for (int i = 1; i <= int(kAnalyticsFields.size()); ++i) {
            csv += ',';
            csv += csvCell(q.text(i));
        }
        csv += "\r\n";
    }
    q.reset();
    Response res = makeResponse(req, http::status::ok, std::move(csv), "text/csv; charset=utf-8");
    res.set(http::field::content_disposition,
            all ? "attachment; filename=\"analytics-all.csv\"" : "attachment; filename=\"analytics.csv\"");
    return res;
}

}  // namespace brightfield::hub
