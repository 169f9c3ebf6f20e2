/*
 * Decides what follows a row without changing the sheet. NextOnTap looks at the type, then the
 * role branch, then next, and returns a TapStep for the caller to act on. A failed lookup becomes
 * an Error step with text from DescribeRow. Row pointers in the results point into the sheet, so
 * it must stay alive and unchanged while they are used.
 */
#include "model/scenario_rules.h"

#include <cctype>
#include <charconv>

#include "platform/base/strings.h"

namespace Brightfield {
namespace {

TapStep runRow(const ScenarioData* row) {
    TapStep step;
    step.kind = TapStepKind::Run;
    step.row = row;
    return step;
}

TapStep errorStep(std::string message) {
    TapStep step;
    step.kind = TapStepKind::Error;
    step.error = std::move(message);
    return step;
}

TapStep waitStep(TapStepKind kind) {
    TapStep step;
    step.kind = kind;
    return step;
}

std::string missing(const Scenario& sheet, const ScenarioData& row, std::string_view column,
                    std::string_view code) {
    return DescribeRow(sheet, row) + ": " + std::string(column) + " names no row \"" + std::string(code) +
           "\"";
}

// Runs the row named by `code` (from `column` of `from`), or reports it missing.
TapStep runNamed(const Scenario& sheet, const ScenarioData& from, std::string_view column,
                 std::string_view code) {
    const ScenarioData* row = sheet.FindRow(code);
    if (!row) return errorStep(missing(sheet, from, column, code));
    return runRow(row);
}

constexpr std::string_view kWait = "Wait";

}  // namespace

// The address tells whether the row is stored in this sheet; a copy gets no row number. Index 0 is
// shown as row 2, because counting starts at 1 and the header takes the first row.
std::string DescribeRow(const Scenario& sheet, const ScenarioData& row) {
    std::string text = "story sheet " + sheet.name;
    const ScenarioData* first = sheet.dataArray.data();
    if (&row >= first && &row < first + sheet.dataArray.size())
        text += ", row " + std::to_string(&row - first + 2);
    return text + " (" + row.stringcode + ")";
}

TapStep NextOnTap(const Scenario& sheet, const ScenarioData& current, bool multiplayer, Speakers activeRole,
                  const RandomIndex& random) {
    // Comes before the role test, so a Question waits for its buttons even when extra contains
    // "Role".
    if (current.type == "Question") return waitStep(TapStepKind::Question);

    if (ListContains(current.extra, "Role")) {
        if (!multiplayer) {
            // Solo play prefers the athlete column and turns to other only when athlete is "Wait".
            // In other, "Wait" has no special meaning here and is looked up like a code.
            if (current.athlete != kWait) return runNamed(sheet, current, "athlete", current.athlete);
            // The partner's choice is made on the partner's behalf.
            const ScenarioData* other = sheet.FindRow(current.other);
            if (!other) return errorStep(missing(sheet, current, "other", current.other));
            if (other->type != "Question") return runRow(other);
            auto items = SplitList(other->answers);
            // Without a random function the first answer is taken, and an index past the end
            // becomes the last: with 3 items, 5 becomes 2. SplitList gives at least one item, so
            // size() - 1 cannot wrap.
            size_t pick = random ? random(items.size()) : 0;
            if (pick >= items.size()) pick = items.size() - 1;
            TapStep step = runNamed(sheet, *other, "answers", items[pick]);
            // A missing answer row leaves an Error step, which must not carry the flag.
            step.randomAnswer = step.kind == TapStepKind::Run;
            return step;
        }
        bool asAthlete = activeRole == Speakers::Athlete;
        // Any role but Athlete reads the other column.
        const std::string& code = asAthlete ? current.athlete : current.other;
        if (code == kWait) return waitStep(TapStepKind::WaitForPartnerAnswer);
        TapStep step = runNamed(sheet, current, asAthlete ? "athlete" : "other", code);
        step.hideLoading = step.kind == TapStepKind::Run;
        return step;
    }

    const ScenarioData* next = sheet.FindRow(current.next);
    if (!next) return errorStep(missing(sheet, current, "next", current.next));
    // In partner play the speaker of the next row decides who continues: None or the player's own
    // role runs it, another speaker waits. The name is parsed in solo play too, so a bad one is an
    // error in both modes.
    auto speaker = ParseSpeakers(next->speaker);
    if (!speaker)
        return errorStep(DescribeRow(sheet, *next) + ": speaker \"" + next->speaker +
                         "\" is not a speaker name");
    if (!multiplayer || *speaker == Speakers::None || *speaker == activeRole) return runRow(next);
    return waitStep(TapStepKind::WaitForPartnerAction);
}

AnswerList QuestionAnswers(const Scenario& sheet, const ScenarioData& question) {
    AnswerList list;
    for (const auto& code : SplitList(question.answers)) {
        const ScenarioData* row = sheet.FindRow(code);
        if (!row) {
            list.error = missing(sheet, question, "answers", code);
            break;
        }
        list.rows.push_back(row);
    }
    return list;
}

std::optional<int32_t> ParseScore(std::string_view text) {
    size_t digits = !text.empty() && text.front() == '-' ? 1 : 0;
    // True for empty text and for a lone minus sign, which have no digits.
    if (digits == text.size()) return std::nullopt;
    for (size_t i = digits; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    int32_t value = 0;
    // The form is already checked, so what can still fail is the range: "2147483647" is accepted
    // and "2147483648" is refused.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

ActionCommand ParseAction(std::string_view content) {
    auto items = SplitList(content);
    ActionCommand command;
    const std::string& name = items[0];
    if (name != "Background" && name != "Logic") return command;  // Unknown
    if (items.size() < 2) {
        command.kind = ActionCommand::Kind::Error;
        return command;
    }
    // Items after the second are ignored. An empty second item counts as an argument, so
    // "Background," gives Background with empty text, while "Background" alone is an Error.
    command.argument = items[1];
    if (name == "Background") command.kind = ActionCommand::Kind::Background;
    else command.kind = items[1] == "Quit" ? ActionCommand::Kind::Quit : ActionCommand::Kind::Nothing;
    return command;
}

bool StartsConsequence(std::string_view stringcode) {
    return platform::lower(stringcode).find("consequence") != std::string::npos;
}

}  // namespace Brightfield
