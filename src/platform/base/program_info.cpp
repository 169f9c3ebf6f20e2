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
    width = std::min<size_t>(width, 28);
    std::string text;
    for (const auto& o : options) {
        std::string l = "  " + label(o);
        if (l.size() < width + 4) l.resize(width + 4, ' ');
        else l += "  ";
        text += l + o.help + "\n";
    }
    return text;
}

}  // namespace platform
