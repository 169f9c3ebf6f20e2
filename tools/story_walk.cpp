/*
 * Works out where each row can lead and finds the ways on which the story can no longer finish.
 * Links reads the branching columns; DeadWays turns its result into row indices, marks backwards
 * the rows that can still reach a quit, then searches forwards from row 0 for the first steps off
 * those rows. DescribeWay puts such a way into words for a fault line.
 */
#include "tools/story_walk.h"

#include <deque>
#include <optional>

#include "model/scenario_rules.h"

namespace Brightfield::Tools {
namespace {

size_t indexOf(const Scenario& sheet, const ScenarioData* row) {
    return static_cast<size_t>(row - sheet.dataArray.data());
}

std::vector<size_t> successors(const Scenario& sheet, size_t i) {
    std::vector<size_t> out;
    // Wait links and missing rows have no index and are left out, so a row with only those counts
    // as leading nowhere.
    for (const Link& link : Links(sheet, sheet.dataArray[i]))
        if (link.row) out.push_back(indexOf(sheet, link.row));
    return out;
}

}  // namespace

bool IsQuit(const ScenarioData& row) {
    return row.type == "Action" && ParseAction(row.content).kind == ActionCommand::Kind::Quit;
}

std::vector<Link> Links(const Scenario& sheet, const ScenarioData& row) {
    std::vector<Link> out;
    auto add = [&](Link::Kind kind, const char* column, const std::string& code) {
        Link link{kind, column, code, nullptr};
        if (kind != Link::Kind::Wait) link.row = sheet.FindRow(code);
        out.push_back(std::move(link));
    };
    // The order of the tests decides: a Question's answers win over its Role and next cells, and a
    // quit row leads nowhere even if those cells are filled.
    if (row.type == "Question") {
        for (const auto& code : SplitList(row.answers)) add(Link::Kind::Answer, "answers", code);
        return out;
    }
    if (IsQuit(row)) return out;
    if (ListContains(row.extra, "Role")) {
        if (row.athlete == "Wait") add(Link::Kind::Wait, "athlete", row.athlete);
        else add(Link::Kind::Athlete, "athlete", row.athlete);
        if (row.other == "Wait") add(Link::Kind::Wait, "other", row.other);
        else add(Link::Kind::Other, "other", row.other);
        return out;
    }
    add(Link::Kind::Next, "next", row.next);
    return out;
}

std::vector<DeadWay> DeadWays(const Scenario& sheet) {
    const size_t n = sheet.dataArray.size();
    if (n == 0) return {};
    std::vector<std::vector<size_t>> edges(n), back(n);
    for (size_t i = 0; i < n; ++i) {
        edges[i] = successors(sheet, i);
        for (size_t j : edges[i]) back[j].push_back(i);
    }
    // Rows from which "Logic,Quit" can be reached, found backwards from every quit row.
    std::vector<bool> live(n, false);
    std::deque<size_t> queue;
    for (size_t i = 0; i < n; ++i)
        if (IsQuit(sheet.dataArray[i])) {
            live[i] = true;
            queue.push_back(i);
        }
    while (!queue.empty()) {
        size_t j = queue.front();
        queue.pop_front();
        // A row is queued only when it turns live, so at most once, and loops in the sheet cannot
        // keep this going.
        for (size_t i : back[j])
            if (!live[i]) {
                live[i] = true;
                queue.push_back(i);
            }
    }
    // Shortest ways from row 0; where one first steps from a live row onto a dead one (or
    // row 0 itself is dead), the story has a way that cannot end.
    std::vector<std::optional<size_t>> parent(n);
    std::vector<bool> seen(n, false);
    std::vector<size_t> entries;
    seen[0] = true;
    queue.push_back(0);
    if (!live[0]) entries.push_back(0);
    while (!queue.empty()) {
        size_t i = queue.front();
        queue.pop_front();
        if (!live[i]) continue;  // ways through a dead row are reported from its entry
        for (size_t j : edges[i]) {
            // The first visit fixes the parent, and the queue runs in order of distance, so that
            // way is a shortest one. A dead row entered from several live rows is reported once.
            if (seen[j]) continue;
            seen[j] = true;
            parent[j] = i;
            if (live[j]) queue.push_back(j);
            else entries.push_back(j);
        }
    }
    std::vector<DeadWay> ways;
    for (size_t entry : entries) {
        DeadWay way;
        // Parents lead back from the entry to row 0, which has none, so each row is put in front.
        for (std::optional<size_t> at = entry; at; at = parent[*at]) way.rows.insert(way.rows.begin(), *at);
        std::vector<bool> onWay(n, false);
        for (size_t r : way.rows) onWay[r] = true;
        // A dead row leads only to dead rows, and each round marks a new row or ends the walk, so
        // it takes at most n rounds. With row 0 leading to 3, 3 to 4 and 4 back to 3, rows becomes
        // 0, 3, 4, 3 and loops is set.
        for (;;) {
            const auto& next = edges[way.rows.back()];
            if (next.empty()) break;
            std::optional<size_t> step;
            for (size_t j : next)
                if (!onWay[j]) {
                    step = j;
                    break;
                }
            if (!step) {
                way.loops = true;
                way.rows.push_back(next.front());
                break;
            }
            onWay[*step] = true;
            way.rows.push_back(*step);
        }
        ways.push_back(std::move(way));
    }
    return ways;
}

std::string DescribeWay(const Scenario& sheet, const DeadWay& way) {
    std::string out;
    for (size_t i : way.rows) {
        if (!out.empty()) out += " -> ";
        const auto& row = sheet.dataArray[i];
        out += "row " + std::to_string(i + 2) + " (" + row.stringcode + ")";
    }
    return out;
}

}  // namespace Brightfield::Tools
