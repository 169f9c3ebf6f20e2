#pragma once
// The content validator: everything the game takes on trust from its content pack, checked
// before a player meets it. Each check appends one line per fault, naming the file and the
// row, key, object path or way through a story where the fault is.
#include "tools/pack.h"

namespace Brightfield::Tools {

// Story sheets: well-formed as the dialogue expects (rows, references, speakers, line types,
// scores, and every way through reaching "Logic,Quit").
void CheckStories(const Pack& pack, Faults& faults);
// Localization: every key the game looks up, in every language, and "{0}" where it formats.
void CheckKeys(const Pack& pack, Faults& faults);
// The catalogue's lists and roles, its sprites and fonts, and every sound the game plays.
void CheckAssets(const Pack& pack, Faults& faults);
// The scene of every Scenes value and every template, checked as the scene loader reads them.
void CheckScenes(const Pack& pack, Faults& faults);

// The sheets the validator checks: the catalogue's, then any other sheet of stories/.
std::vector<Scenario> PackSheets(const Pack& pack, Faults& faults);

struct Report {
    Faults faults;
    std::string summary;  // what was checked, for a clean run's message
};

// Reads the pack and runs every check.
Report Validate(const PackPaths& paths);

}  // namespace Brightfield::Tools
