// A story sheet from any CSV text, then every walking rule on every row: the sheet check, the
// successor of a tap in solo and partner play for every role, question answers, scores and
// Action commands. Faults are reported, never followed out of the sheet.
#include "model/scenario.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/support/environment.h"
#include "model/scenario_check.h"
#include "model/scenario_names.h"
#include "model/scenario_rules.h"

BF_FUZZ_TARGET(scenario) {
    bf_fuzz::quietGameLog();
    using namespace Brightfield;
    auto sheet = Scenario::Parse(bf_fuzz::text(data, size), "Fuzz", "fuzz");
    if (!sheet) return 0;
    (void)CheckScenario(*sheet);
    const RandomIndex last = [](size_t count) { return count - 1; };
    for (const ScenarioData& row : sheet->dataArray) {
        (void)NextOnTap(*sheet, row, false, Speakers::Athlete, last);
        for (Speakers role : {Speakers::None, Speakers::Athlete, Speakers::Coach, Speakers::You})
            (void)NextOnTap(*sheet, row, true, role, last);
        (void)QuestionAnswers(*sheet, row);
        (void)ParseScore(row.score);
        (void)ParseAction(row.content);
        (void)StartsConsequence(row.stringcode);
        (void)DescribeRow(*sheet, row);
        (void)sheet->FindRow(row.next);
        (void)ListContains(row.extra, row.stringcode);
    }
    return 0;
}
