/*
 * Turns base-2 story codes into names. The catalogue is read on first use and then shared by all
 * callers; where it has no name for a digit, the story's number stands in.
 */
#include "hub/console/story_names.h"

#include <nlohmann/json.hpp>

#include "hub/console/console_assets.h"
#include "hub/core/log.h"

namespace brightfield::hub {
namespace {

std::vector<std::string> readCatalogue() {
    std::vector<std::string> names;
    const ConsoleAsset* catalogue = consoleAsset("catalogue.json");
    // A missing asset is read as "{}", so it ends in the same logged error as a catalogue without
    // stories.
    auto json = nlohmann::json::parse(catalogue ? catalogue->body : std::string_view("{}"), nullptr, false);
    if (json.is_object() && json.contains("scenarios") && json["scenarios"].is_array())
        for (const auto& s : json["scenarios"])
            if (s.is_object() && s.contains("scenario") && s["scenario"].is_string())
                names.push_back(s["scenario"].get<std::string>());
    if (names.empty())
        logError("console: the built-in catalogue names no stories; codes are shown as numbers");
    return names;
}

}  // namespace

const std::vector<std::string>& storyNames() {
    // Initialised once, even with several threads calling, so the error is logged once too.
    static const std::vector<std::string> names = readCatalogue();
    return names;
}

std::vector<std::string> storiesOf(std::string_view code) {
    std::vector<std::string> out;
    // Other text, or more than 32 digits, gives an empty list.
    if (code.empty() || code.size() > 32 || code.find_first_not_of("01") != std::string_view::npos)
        return out;
    const auto& names = storyNames();
    for (size_t i = 0; i < code.size(); ++i) {
        // Digits are read from the right: "110" skips i = 0 and gives names[1] and names[2].
        if (code[code.size() - 1 - i] != '1') continue;
        out.push_back(i < names.size() ? names[i] : "story " + std::to_string(i));
    }
    return out;
}

std::string storiesText(std::string_view code) {
    std::string text;
    for (const auto& name : storiesOf(code)) text += (text.empty() ? "" : " + ") + name;
    return text;
}

}  // namespace brightfield::hub
