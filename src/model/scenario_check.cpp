/*
 * Walks the graph of rows twice to find faults in a story. A breadth-first pass from row 0
 * collects edges through Walker and marks the rows it reaches; a second pass follows those edges
 * backwards from the quitting rows to mark what can finish. The last loop reports from these
 * marks, so both passes must be complete before it. Faults gather in the Walker, with broken
 * references ahead of repeated codes and row faults.
 */
#include "model/scenario_check.h"

#include <deque>

#include "model/scenario_names.h"
#include "model/scenario_rules.h"

namespace Brightfield {
namespace {

struct Walker {
    const Scenario& sheet;
    std::vector<std::string> faults;

    // Pointer subtraction, valid only for a row stored in this sheet's dataArray; FindRow returns
    // such rows.
    size_t index(const ScenarioData* row) const { return static_cast<size_t>(row - sheet.dataArray.data()); }

    // The rows a row can lead to, reporting references to missing rows.
    std::vector<const ScenarioData*> successors(const ScenarioData& row) {
        std::vector<const ScenarioData*> out;
        auto follow = [&](const char* column, const std::string& code) {
            if (const ScenarioData* r = sheet.FindRow(code)) out.push_back(r);
            else faults.push_back(DescribeRow(sheet, row) + ": " + column + " names no row \"" + code + "\"");
        };
        // The cases stand in the same order as in NextOnTap, so the check follows the columns that
        // play would read. Change both together.
        if (row.type == "Question") {
            for (const auto& code : SplitList(row.answers)) follow("answers", code);
            return out;
        }
        if (row.type == "Action") {
            auto command = ParseAction(row.content);
            // Quitting ends the story, so next may stay empty on such a row. Other commands, even
            // one without an argument, go on to have their references followed.
            if (command.kind == ActionCommand::Kind::Quit) return out;
            if (command.kind == ActionCommand::Kind::Error)
                faults.push_back(DescribeRow(sheet, row) + ": command \"" + row.content +
                                 "\" has no argument");
        }
        if (ListContains(row.extra, "Role")) {
            // "Wait" stands for the partner's choice and is no reference. The next column is
            // ignored in a role branch, as NextOnTap does not read it there.
            if (row.athlete != "Wait") follow("athlete", row.athlete);
            if (row.other != "Wait") follow("other", row.other);
            if (row.athlete == "Wait" && row.other == "Wait")
                faults.push_back(DescribeRow(sheet, row) + ": athlete and other are both \"Wait\"");
            return out;
        }
        follow("next", row.next);
        return out;
    }

    // The score is checked only for a row that some reached Question leads to, whatever the row's
    // own type; other rows may leave it empty.
    void checkRow(const ScenarioData& row, bool isAnswer) {
        if (!ParseSpeakers(row.speaker))
            faults.push_back(DescribeRow(sheet, row) + ": speaker \"" + row.speaker +
                             "\" is not a speaker name");
        if (!ParseDialogueMode(row.type))
            faults.push_back(DescribeRow(sheet, row) + ": type \"" + row.type + "\" is not a line type");
        if (isAnswer && !ParseScore(row.score))
            faults.push_back(DescribeRow(sheet, row) + ": score \"" + row.score + "\" is not an integer");
    }
};

}  // namespace

std::vector<std::string> CheckScenario(const Scenario& sheet) {
    Walker w{sheet, {}};
    if (sheet.dataArray.empty()) {
        w.faults.push_back("story sheet " + sheet.name + ": no rows");
        return w.faults;
    }
    size_t n = sheet.dataArray.size();
    std::vector<std::vector<size_t>> edges(n);
    std::vector<bool> reached(n, false), answer(n, false);
    std::deque<size_t> queue{0};
    reached[0] = true;
    while (!queue.empty()) {
        size_t i = queue.front();
        queue.pop_front();
        const ScenarioData& row = sheet.dataArray[i];
        for (const ScenarioData* s : w.successors(row)) {
            size_t j = w.index(s);
            edges[i].push_back(j);
            // Set outside the reached test, because a row may be reached first through next and
            // only later as an answer.
            if (row.type == "Question") answer[j] = true;
            // Marking a row as it enters the queue keeps it from entering twice, so loops in the
            // story terminate and its broken references are reported once.
            if (!reached[j]) {
                reached[j] = true;
                queue.push_back(j);
            }
        }
    }
    // Rows from which the end of the story can be reached, found backwards from the ends.
    std::vector<std::vector<size_t>> back(n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j : edges[i]) back[j].push_back(i);
    std::vector<bool> ends(n, false);
    // The queue is empty after the first pass and is reused here, starting from every reached
    // quitting row. Unreached rows have no edges, so the backward pass cannot enter them.
    for (size_t i = 0; i < n; ++i) {
        const auto& row = sheet.dataArray[i];
        if (reached[i] && row.type == "Action" &&
            ParseAction(row.content).kind == ActionCommand::Kind::Quit) {
            ends[i] = true;
            queue.push_back(i);
        }
    }
    while (!queue.empty()) {
        size_t j = queue.front();
        queue.pop_front();
        for (size_t i : back[j])
            if (!ends[i]) {
                ends[i] = true;
                queue.push_back(i);
            }
    }
    // Covers unreached rows as well. FindRow cannot return null here, since the row itself matches
    // its own code.
    for (size_t i = 0; i < n; ++i) {
        const ScenarioData& row = sheet.dataArray[i];
        const ScenarioData* first = sheet.FindRow(row.stringcode);
        if (first != &row)
            w.faults.push_back(DescribeRow(sheet, row) + ": string code repeats " +
                               DescribeRow(sheet, *first) + "; references reach the earlier row");
    }
    for (size_t i = 0; i < n; ++i) {
        if (!reached[i]) continue;
        const auto& row = sheet.dataArray[i];
        w.checkRow(row, answer[i]);
        // Two rows that lead only to each other are both reached but never marked in ends, so each
        // gets this fault.
        if (!ends[i])
            w.faults.push_back(DescribeRow(sheet, row) + ": no way from here reaches \"Logic,Quit\"");
    }
    return w.faults;
}

}  // namespace Brightfield
