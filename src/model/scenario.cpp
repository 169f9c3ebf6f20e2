/*
 * Turns the CSV text of a story into rows and answers lookups on them. Load builds a path for
 * LoadFile, which reads the bytes and hands them to Parse; Parse checks the header, then copies
 * cells into rows through the member pointers of one column table. A sheet comes out whole or not
 * at all: the first fault that Parse cannot tolerate is logged and ends the parse, and LoadFile
 * then returns a sheet without rows instead.
 */
#include "model/scenario.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/log.h"
#include "platform/io/csv.h"

namespace {

using Column = std::string ScenarioData::*;

// The size in the type must match the entries: a leftover entry would hold a null name, which
// Parse compares with header text.
const std::array<std::pair<const char*, Column>, 11> kColumns{{
    {"stringcode", &ScenarioData::stringcode},
    {"speaker", &ScenarioData::speaker},
    {"role", &ScenarioData::role},
    {"content", &ScenarioData::content},
    {"type", &ScenarioData::type},
    {"next", &ScenarioData::next},
    {"extra", &ScenarioData::extra},
    {"athlete", &ScenarioData::athlete},
    {"other", &ScenarioData::other},
    {"answers", &ScenarioData::answers},
    {"score", &ScenarioData::score},
}};

void fault(std::string_view source, std::string_view what) {
    platform::log("Story sheet " + std::string(source) + ": " + std::string(what));
}

}  // namespace

// Scans from the front, so among repeated codes the earliest row wins. The result points into
// dataArray, so adding rows may leave it dangling.
const ScenarioData* Scenario::FindRow(std::string_view code) const {
    for (const auto& row : dataArray)
        if (row.stringcode == code) return &row;
    return nullptr;
}

const std::vector<std::string>& Scenario::ColumnNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& [name, member] : kColumns) n.emplace_back(name);
        return n;
    }();
    return names;
}

std::optional<Scenario> Scenario::Parse(std::string_view csv, std::string name, std::string_view source) {
    auto table = platform::parseCsv(csv);
    if (!table.ok()) {
        fault(source, table.error->describe());
        return std::nullopt;
    }
    if (table.rows.empty()) {
        fault(source, "no header row");
        return std::nullopt;
    }
    // Map each header cell to its column; every column must be present exactly once.
    const auto& header = table.rows.front();
    // One entry per header cell; null marks a column to skip, and its cells are dropped when the
    // rows are filled.
    std::vector<Column> members(header.size(), nullptr);
    std::array<bool, kColumns.size()> seen{};
    for (size_t i = 0; i < header.size(); ++i) {
        for (size_t k = 0; k < kColumns.size(); ++k) {
            if (header[i] != kColumns[k].first) continue;
            if (seen[k]) {
                fault(source, "row 1: column \"" + header[i] + "\" appears twice");
                return std::nullopt;
            }
            seen[k] = true;
            members[i] = kColumns[k].second;
        }
        if (!members[i] && !header[i].empty())
            fault(source, "row 1: unknown column \"" + header[i] + "\" is ignored");
    }
    for (size_t k = 0; k < kColumns.size(); ++k) {
        if (!seen[k]) {
            fault(source, std::string("row 1: column \"") + kColumns[k].first + "\" is missing");
            return std::nullopt;
        }
    }

    Scenario sheet;
    sheet.name = std::move(name);
    for (size_t r = 1; r < table.rows.size(); ++r) {
        const auto& cells = table.rows[r];
        // Surplus cells are tolerated while they are empty, as trailing commas produce. Index 0 is
        // the header, so r + 1 is the row number to show: the first data row has r = 1 and is
        // reported as row 2.
        for (size_t i = header.size(); i < cells.size(); ++i) {
            if (!cells[i].empty()) {
                fault(source, "row " + std::to_string(r + 1) + ": more cells than columns");
                return std::nullopt;
            }
        }
        ScenarioData row;
        for (size_t i = 0; i < cells.size() && i < members.size(); ++i)
            if (members[i]) row.*members[i] = cells[i];
        sheet.dataArray.push_back(std::move(row));
    }
    return sheet;
}

Scenario Scenario::LoadFile(const std::string& path) {
    std::string name = std::filesystem::path(path).stem().string();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fault(path, "cannot read the file");
        return Scenario{name, {}, {}, {}};
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name is passed as a copy because the failure result below still needs it.
    auto sheet = Parse(text, name, path);
    if (!sheet) return Scenario{name, {}, {}, {}};
    return std::move(*sheet);
}

Scenario Scenario::Load(const std::string& contentDir, const std::string& name) {
    return LoadFile(contentDir + "/stories/" + name + ".csv");
}

// The text after the last comma is an item too: "a,,b" gives "a", "" and "b", and "a," gives "a"
// and "". After a final comma, start equals the length, which substr accepts. The result has at
// least one item, and ParseAction and NextOnTap rely on that.
std::vector<std::string> SplitList(std::string_view cell) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t comma = cell.find(',', start);
        if (comma == std::string_view::npos) {
            items.emplace_back(cell.substr(start));
            return items;
        }
        items.emplace_back(cell.substr(start, comma - start));
        start = comma + 1;
    }
}

// Blanks count: "Role, X" holds " X" but not "X".
bool ListContains(std::string_view cell, std::string_view item) {
    for (const auto& i : SplitList(cell))
        if (i == item) return true;
    return false;
}
