/*
 * Formats the version line and the option table that programs print. The table takes two passes
 * over the options: one finds the label column's width, the next writes each label and wraps its
 * description word by word.
 */
#include "platform/base/program_info.h"

#include <algorithm>

#include "platform/base/build_info.h"

namespace platform {

const char* projectVersion() { return kBuildVersion; }
const char* buildCommit() { return kBuildCommit; }

std::string versionText(std::string_view program) {
    std::string text = std::string(program) + " " + projectVersion();
    if (*buildCommit()) text += std::string(" (commit ") + buildCommit() + ")";
    return text + "\n";
}

std::string optionHelpLines(const std::vector<OptionHelp>& options) {
    auto label = [](const OptionHelp& o) { return o.value.empty() ? o.name : o.name + " " + o.value; };
    size_t width = 0;
    for (const auto& o : options) width = std::max(width, label(o).size());
    // The cap keeps one long label from pushing all descriptions to the right.
    width = std::min<size_t>(width, 28);
    // Descriptions are wrapped at kColumns, their further lines under the first.
    constexpr size_t kColumns = 100;
    // Two spaces before the label and two after: with "--data DIR" as the longest label, width is
    // 10 and descriptions start after 14 characters.
    const std::string indent(width + 4, ' ');
    std::string text;
    for (const auto& o : options) {
        std::string line = "  " + label(o);
        if (line.size() < width + 4) line.resize(width + 4, ' ');
        else line += "  ";
        size_t start = line.size();
        for (size_t at = 0; at < o.help.size();) {
            size_t end = o.help.find(' ', at);
            if (end == std::string::npos) end = o.help.size();
            std::string word = o.help.substr(at, end - at);
            // A line without a word yet takes the next one whatever its length, so an overlong
            // word passes the limit rather than leaving an empty line.
            if (line.size() > start && line.size() + 1 + word.size() > kColumns) {
                text += line + "\n";
                line = indent;
                start = line.size();
            }
            line += (line.size() > start ? " " : "") + word;
            at = end + 1;
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace platform
