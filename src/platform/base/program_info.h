#pragma once
// What every program says about itself: its version (the project's, plus the git commit when it
// was built from a checkout) for --version, and its options, one described line each, for --help.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

const char* projectVersion();  // "0.1.0"
const char* buildCommit();     // `git describe --always --dirty` at configure time; "" outside a checkout

// "brightfield 0.1.0 (commit 1a2b3c4)\n", or without the commit part.
std::string versionText(std::string_view program);

// One option for --help: its name ("--data"), the name of its value ("DIR", "" for a flag)
// and what it does.
struct OptionHelp {
    std::string name;
    std::string value;
    std::string help;
};

// "  --data DIR          what it does\n" for each option, the descriptions in one column and
// wrapped at 100 columns.
std::string optionHelpLines(const std::vector<OptionHelp>& options);

}  // namespace platform
