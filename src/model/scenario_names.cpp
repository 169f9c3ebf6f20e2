/*
 * Converts between sheet text and the two enumerations. One table for each enumeration serves both
 * directions, so a name that parses is also the name printed back, and the public functions only
 * choose the table to search.
 */
#include "model/scenario_names.h"

#include <array>
#include <utility>

namespace Brightfield {
namespace {

// The count must match the entries: a leftover one would have an empty name and value 0, making
// empty text parse as None.
constexpr std::array<std::pair<std::string_view, Speakers>, 7> kSpeakers{{
    {"None", Speakers::None},
    {"Athlete", Speakers::Athlete},
    {"Stranger", Speakers::Stranger},
    {"Uncle", Speakers::Uncle},
    {"Woman", Speakers::Woman},
    {"Coach", Speakers::Coach},
    {"You", Speakers::You},
}};

constexpr std::array<std::pair<std::string_view, DialogueMode>, 11> kModes{{
    {"Title", DialogueMode::Title},
    {"Speech", DialogueMode::Speech},
    {"Description", DialogueMode::Description},
    {"Explanation", DialogueMode::Explanation},
    {"Consequence", DialogueMode::Consequence},
    {"Question", DialogueMode::Question},
    {"Focus", DialogueMode::Focus},
    {"Answer", DialogueMode::Answer},
    {"Action", DialogueMode::Action},
    {"Thought", DialogueMode::Thought},
    {"Narration", DialogueMode::Narration},
}};

// Value appears only in the return type and cannot be deduced, so callers spell out the template
// arguments.
template <typename Table, typename Value>
std::optional<Value> byName(const Table& table, std::string_view name) {
    for (const auto& [n, v] : table)
        if (n == name) return v;
    return std::nullopt;
}

// The view refers to a string literal and stays valid for the whole run.
template <typename Table, typename Value>
std::string_view byValue(const Table& table, Value value) {
    for (const auto& [n, v] : table)
        if (v == value) return n;
    return {};
}

}  // namespace

std::optional<Speakers> ParseSpeakers(std::string_view name) {
    return byName<decltype(kSpeakers), Speakers>(kSpeakers, name);
}

std::optional<DialogueMode> ParseDialogueMode(std::string_view name) {
    return byName<decltype(kModes), DialogueMode>(kModes, name);
}

std::string_view SpeakersName(Speakers value) { return byValue(kSpeakers, value); }
std::string_view DialogueModeName(DialogueMode value) { return byValue(kModes, value); }

}  // namespace Brightfield
