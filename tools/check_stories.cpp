/*
 * Gathers a pack's story sheets, first those the catalogue refers to and then the rest of the
 * stories folder, and checks each one. Ordinary faults pass through with the file's name in front.
 * Dead-end faults are held back and replaced by whole ways walked from row 0.
 */
#include <algorithm>
#include <filesystem>
#include <set>

#include "model/scenario_check.h"
#include "tools/story_walk.h"
#include "tools/validate.h"

namespace Brightfield::Tools {

std::vector<Scenario> PackSheets(const Pack& pack, Faults& faults) {
    std::vector<Scenario> sheets;
    std::set<std::string> names;
    for (const auto& story : pack.catalogue.scenarios) {
        // The set serves twice: a sheet shared by two entries is taken once, and the folder scan
        // below skips files whose stem is in it.
        if (!story.scenario || !names.insert(story.scenario->name).second) continue;
        sheets.push_back(*story.scenario);
    }
    std::error_code ec;
    std::vector<std::filesystem::path> others;
    for (const auto& entry : std::filesystem::directory_iterator(pack.paths.content / "stories", ec))
        if (entry.path().extension() == ".csv" && !names.count(entry.path().stem().string()))
            others.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the report in a steady order.
    std::sort(others.begin(), others.end());
    for (const auto& path : others)
        CollectLog(faults, [&] { sheets.push_back(Scenario::LoadFile(path.string())); });
    return sheets;
}

void CheckStories(const Pack& pack, Faults& faults) {
    // Must match CheckScenario's wording, as this text alone tells dead ends from other faults.
    static const std::string kDeadEnd = "no way from here reaches";
    for (const Scenario& sheet : PackSheets(pack, faults)) {
        std::string file = pack.storyFile(sheet);
        bool deadEnds = false;
        Faults dead;
        for (const auto& fault : CheckScenario(sheet)) {
            if (fault.find(kDeadEnd) != std::string::npos) {
                deadEnds = true;
                dead.push_back(file + ": " + fault);
            } else {
                faults.push_back(file + ": " + fault);
            }
        }
        if (!deadEnds) continue;
        // One line per way that cannot end, rather than one per row on it.
        auto ways = DeadWays(sheet);
        // The dead rows may be out of reach from row 0; then the held-back lines are reported as
        // they are.
        if (ways.empty()) {
            faults.insert(faults.end(), dead.begin(), dead.end());
            continue;
        }
        for (const auto& way : ways)
            faults.push_back(file + ": way " + DescribeWay(sheet, way) +
                             (way.loops ? " goes round for ever" : " stops there") +
                             " without reaching \"Logic,Quit\"");
    }
}

}  // namespace Brightfield::Tools
