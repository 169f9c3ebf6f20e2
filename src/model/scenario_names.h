#pragma once
// The two enumerations that story sheets name by text: who speaks a row, and its line type.
// Both are read by exact, case-sensitive name; anything else is not a value.
#include <cstdint>
#include <optional>
#include <string_view>

namespace Brightfield {

enum class Speakers : int32_t {
    None = 0,
    Athlete = 1,
    Stranger = 2,
    Uncle = 3,
    Woman = 4,
    Coach = 5,
    You = 6,
};

enum class DialogueMode : int32_t {
    Title = 0,
    Speech = 1,
    Description = 2,
    Explanation = 3,
    Consequence = 4,
    Question = 5,
    Focus = 6,
    Answer = 7,
    Action = 8,
    Thought = 9,
    Narration = 10,
};

std::optional<Speakers> ParseSpeakers(std::string_view name);
std::optional<DialogueMode> ParseDialogueMode(std::string_view name);

// The enumerator's name ("Athlete", "Question"); empty for a value outside the enumeration.
std::string_view SpeakersName(Speakers value);
std::string_view DialogueModeName(DialogueMode value);

}  // namespace Brightfield
