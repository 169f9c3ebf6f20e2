#pragma once
// A story sheet as a Graphviz graph, so writers can see its branches: one node per row,
// shaped and filled by line type, outlined in its speaker's colour and labelled with the
// string code and the speaker; edges for next, the athlete's and the other role's branches
// (a "Wait" shows as a dashed note: the partner decides), and the answers of each question
// with their scores.
#include <string>

#include "model/scenario.h"

namespace Brightfield::Tools {

std::string StoryGraphDot(const Scenario& sheet);

// Runs Graphviz `dot -Tsvg` on the DOT text, writing svgPath. On failure, false with `error`
// saying why.
bool RenderSvg(const std::string& dot, const std::string& svgPath, std::string& error);

}  // namespace Brightfield::Tools
