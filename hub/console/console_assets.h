#pragma once
// The operator console's files (page, style, script, the chart library, the story names), built
// into the hub from hub/console/web and the game's catalogue.
#include <span>
#include <string_view>

namespace brightfield::hub {

struct ConsoleAsset {
    std::string_view name;  // "console.js"
    std::string_view body;
};

std::span<const ConsoleAsset> consoleAssets();
// The asset of that name; nullptr when there is none.
const ConsoleAsset* consoleAsset(std::string_view name);

}  // namespace brightfield::hub
