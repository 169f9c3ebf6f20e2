#pragma once
// The ways through a story sheet, as the content tools see them: which rows a row can lead
// to (every successor the dialogue may take, for either role and in solo play), and the ways
// from row 0 that can never reach the closing "Logic,Quit".
#include <cstddef>
#include <string>
#include <vector>

#include "model/scenario.h"

namespace Brightfield::Tools {

// One way a row leads on.
struct Link {
    enum class Kind { Next, Athlete, Other, Wait, Answer };
    Kind kind = Kind::Next;
    std::string column;                 // the column that names it: "next", "athlete", "other", "answers"
    std::string code;                   // the string code it names ("Wait" for a Wait link)
    const ScenarioData* row = nullptr;  // the row it reaches; nullptr for Wait or a missing row
};

// The links the dialogue follows from `row`: a Question's answers; a Role row's athlete and
// other columns (a "Wait" cell gives a Wait link); an Action "Logic,Quit" none; any other
// row its next.
std::vector<Link> Links(const Scenario& sheet, const ScenarioData& row);

// True for an Action row with the command "Logic,Quit".
bool IsQuit(const ScenarioData& row);

// One way from row 0 that never reaches "Logic,Quit": the rows in order, and whether it ends
// by coming back to a row already on it (a loop) rather than at a row that leads nowhere.
struct DeadWay {
    std::vector<size_t> rows;  // indices into the sheet's rows; rows.front() is row 0
    bool loops = false;
};

// One way for every place where the story first enters rows from which "Logic,Quit" can no
// longer be reached (the shortest way there, then on until it stops or loops).
std::vector<DeadWay> DeadWays(const Scenario& sheet);

// "row 2 (Intro) -> row 5 (Ask) -> ..." with rows numbered as the sheet's lines are.
std::string DescribeWay(const Scenario& sheet, const DeadWay& way);

}  // namespace Brightfield::Tools
