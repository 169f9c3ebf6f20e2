#pragma once
// Checks that a story sheet is well-formed, for the content validator and the tests: row 0
// exists; every row reachable from row 0 has a valid speaker and type; every reference it
// follows (next, athlete, other other than "Wait", answers) names a row of the sheet; every
// answer row's score parses; and from every reachable row some way leads on to an Action row
// "Logic,Quit" (so no way through the story ends in a dead end or loops for ever).
#include <string>
#include <vector>

#include "model/scenario.h"

namespace Brightfield {

// One text per fault, each naming the sheet and the row (empty when the sheet is sound).
std::vector<std::string> CheckScenario(const Scenario& sheet);

}  // namespace Brightfield
