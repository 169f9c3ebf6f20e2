#pragma once
// What a hub on loopback has stored of the visits' analytics, read back the way an operator
// downloads it: GET /analytics.csv?all=1 with the operator key, each row keyed by the table's
// header.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/io/csv.h"
#include "platform/io/http.h"

namespace testsupport {

using AnalyticsRecord = std::map<std::string, std::string>;

struct StoredAnalytics {
    bool fetched = false;     // the request succeeded
    std::string error;        // why it did not
    std::string csv;          // the body as served
    bool wellFormed = false;  // the body is a CSV table
    std::vector<AnalyticsRecord> records;
};

// The operator key a hub made in its data folder at its first start.
inline std::string operatorKeyIn(const std::filesystem::path& hubDataDir) {
    std::ifstream in(hubDataDir / "operator.key");
    std::string key;
    std::getline(in, key);
    return key;
}

inline StoredAnalytics storedAnalytics(uint16_t port, const std::string& operatorKey) {
    StoredAnalytics out;
    platform::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/analytics.csv?all=1";
    request.headers.push_back({"Authorization", "Bearer " + operatorKey});
    request.timeoutSeconds = 10;
    platform::HttpHandle handle = platform::Http::send(request);
    while (!handle.done()) platform::Http::poll(10);
    out.fetched = handle.response().succeeded();
    out.error = handle.response().error;
    if (out.fetched) out.csv = handle.response().body;
    platform::CsvTable table = platform::parseCsv(out.csv);
    out.wellFormed = table.ok();
    if (table.rows.empty()) return out;
    const auto& header = table.rows[0];
    for (size_t r = 1; r < table.rows.size(); ++r) {
        AnalyticsRecord record;
        for (size_t c = 0; c < header.size() && c < table.rows[r].size(); ++c)
            record[header[c]] = table.rows[r][c];
        out.records.push_back(std::move(record));
    }
    return out;
}

}  // namespace testsupport
