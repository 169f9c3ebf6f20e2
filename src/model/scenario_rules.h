#pragma once
// The rules by which a story sheet is walked: the successor of a tapped row, the answers of a
// question, answer scores and Action commands. Pure functions of the sheet; the dialogue does
// the showing, the sounds, the partner queue and the logging.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/scenario.h"
#include "model/scenario_names.h"

namespace Brightfield {

// Returns an index in 0 .. count-1, each equally likely (count is at least 1).
using RandomIndex = std::function<size_t(size_t count)>;

enum class TapStepKind {
    Run,                   // run `row`
    Question,              // a Question row has no tap successor: the answer buttons decide
    WaitForPartnerAnswer,  // a role branch whose successor is the partner's choice
    WaitForPartnerAction,  // the next row belongs to the partner's role
    Error,                 // the sheet is faulty here; `error` says where and what
};

struct TapStep {
    TapStepKind kind = TapStepKind::Error;
    const ScenarioData* row = nullptr;  // Run: the row to run (a row of the sheet)
    // Run: an answer picked at random on the partner's behalf in solo play; played as an
    // ordinary line, its score is not recorded.
    bool randomAnswer = false;
    // Run in partner play through a role branch: the dialogue hides its waiting indicator.
    bool hideLoading = false;
    std::string error;
};

// The step that follows a tap on `current` (solo play when !multiplayer; in solo play the
// role is Athlete whatever activeRole says). In partner play a Wait result means: take the
// oldest queued partner announcement, or wait when there is none.
TapStep NextOnTap(const Scenario& sheet, const ScenarioData& current, bool multiplayer, Speakers activeRole,
                  const RandomIndex& random);

// The answer rows of a question, in `answers` order. On a missing row, `rows` holds the
// answers before it and `error` names the fault.
struct AnswerList {
    std::vector<const ScenarioData*> rows;
    std::string error;
};
AnswerList QuestionAnswers(const Scenario& sheet, const ScenarioData& question);

// A decimal integer: an optional minus sign and at least one digit, in 32-bit range; nothing
// else (no blanks, no plus sign). nullopt for anything else, the empty text included.
std::optional<int32_t> ParseScore(std::string_view text);

// An Action row's `content`, split at commas: item 0 the command, item 1 its argument.
struct ActionCommand {
    enum class Kind {
        Background,  // change the background to `argument`
        Quit,        // "Logic,Quit": end the story
        Nothing,     // "Logic" with any other argument
        Unknown,     // any other command: the content is written to the log
        Error,       // "Background" or "Logic" without an argument
    };
    Kind kind = Kind::Unknown;
    std::string argument;
};
ActionCommand ParseAction(std::string_view content);

// True when the lower-case form of the string code contains "consequence".
bool StartsConsequence(std::string_view stringcode);

// "story sheet NAME, row N (CODE)" where N is the row's line in the sheet (the header is
// row 1); used in every fault message about a row.
std::string DescribeRow(const Scenario& sheet, const ScenarioData& row);

}  // namespace Brightfield
