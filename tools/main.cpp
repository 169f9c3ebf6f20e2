// brightfield-content: the content authors' tools.
//
//   brightfield-content validate [DIR] [--built DIR]
//       Checks the content pack in DIR (default: the source content folder); generated art
//       and sounds are also looked for in the build's content folder (--built). One line per
//       fault on standard output; exit status 1 on any fault, 0 when the pack is sound.
//   brightfield-content graph STORY [--content DIR] [--dot FILE] [--svg FILE]
//       Draws a story sheet (an asset name of DIR/stories, or a .csv path) as a Graphviz graph:
//       DOT to FILE (or standard output), and with --svg rendered by `dot -Tsvg`.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/program_info.h"
#include "tools/story_graph.h"
#include "tools/validate.h"

namespace {

namespace fs = std::filesystem;
using namespace Brightfield::Tools;

// Every option of the commands, for --help and for the parser (which takes only these).
const std::vector<platform::OptionHelp>& optionTable() {
    static const std::vector<platform::OptionHelp> options = {
        {"--built", "DIR", "validate: the build's content folder, for generated art and sounds"},
        {"--content", "DIR", "graph: the content folder whose stories/ holds STORY"},
        {"--dot", "FILE", "graph: write the DOT text to FILE instead of standard output"},
        {"--svg", "FILE", "graph: also render the graph as SVG into FILE (needs Graphviz `dot`)"},
        {"--version", "", "print the version and exit"},
        {"--help", "", "print this help and exit"},
    };
    return options;
}

std::string usageText() {
    return "usage: brightfield-content validate [DIR] [--built DIR]\n"
           "       brightfield-content graph STORY [--content DIR] [--dot FILE] [--svg FILE]\n" +
           platform::optionHelpLines(optionTable());
}

int usage() {
    std::cerr << usageText();
    return 2;
}

// Splits the arguments after the command into options with a value and the rest.
struct Args {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    bool bad = false;

    std::optional<std::string> option(const std::string& name) const {
        std::optional<std::string> value;
        for (const auto& [k, v] : options)
            if (k == name) value = v;
        return value;
    }
};

Args parse(int argc, char** argv, const std::vector<std::string>& known) {
    Args args;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--", 0) != 0) {
            args.positional.push_back(a);
            continue;
        }
        if (std::find(known.begin(), known.end(), a) == known.end() || i + 1 >= argc) {
            std::cerr << "brightfield-content: " << (i + 1 >= argc ? "no value for " : "unknown option ") << a
                      << "\n";
            args.bad = true;
            continue;
        }
        args.options.emplace_back(a, argv[++i]);
    }
    return args;
}

int validate(const Args& args) {
    if (args.bad || args.positional.size() > 1) return usage();
    PackPaths paths;
    paths.content =
        args.positional.empty() ? fs::path(BF_TOOLS_SOURCE_CONTENT) : fs::path(args.positional[0]);
    paths.built = args.option("--built").value_or(BF_TOOLS_BUILT_CONTENT);
    std::error_code ec;
    if (!fs::is_directory(paths.content, ec)) {
        std::cerr << "brightfield-content: no content folder " << paths.content << "\n";
        return 2;
    }
    Report report = Validate(paths);
    for (const auto& fault : report.faults) std::cout << fault << "\n";
    if (!report.faults.empty()) {
        std::cerr << "brightfield-content: " << report.faults.size() << " fault"
                  << (report.faults.size() == 1 ? "" : "s") << " in " << paths.content.string() << "\n";
        return 1;
    }
    std::cout << "Content pack " << paths.content.string() << " is sound: " << report.summary << "\n";
    return 0;
}

int graph(const Args& args) {
    if (args.bad || args.positional.size() != 1) return usage();
    std::string story = args.positional[0];
    fs::path path = story;
    if (path.extension() != ".csv") {
        fs::path content = args.option("--content").value_or(BF_TOOLS_SOURCE_CONTENT);
        path = content / "stories" / (story + ".csv");
    }
    size_t before = platform::Log::count();
    Scenario sheet = Scenario::LoadFile(path.string());
    if (sheet.dataArray.empty()) {
        auto lines = platform::Log::lines();
        for (size_t i = before; i < lines.size(); ++i) std::cerr << lines[i] << "\n";
        std::cerr << "brightfield-content: story sheet " << path.string() << " has no rows to draw\n";
        return 1;
    }
    std::string dot = StoryGraphDot(sheet);
    auto dotFile = args.option("--dot");
    auto svgFile = args.option("--svg");
    if (dotFile) {
        std::ofstream out(*dotFile, std::ios::binary);
        out << dot;
        if (!out.flush()) {
            std::cerr << "brightfield-content: cannot write " << *dotFile << "\n";
            return 1;
        }
    }
    if (svgFile) {
        std::string error;
        if (!RenderSvg(dot, *svgFile, error)) {
            std::cerr << "brightfield-content: " << *svgFile << ": " << error << "\n";
            return 1;
        }
    }
    if (!dotFile && !svgFile) std::cout << dot;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::Log::setQuiet(true);  // faults are collected and printed, not logged
    if (argc < 2) return usage();
    std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        std::cout << usageText();
        return 0;
    }
    if (command == "--version") {
        std::cout << platform::versionText("brightfield-content");
        return 0;
    }
    if (command == "validate") return validate(parse(argc, argv, {"--built"}));
    if (command == "graph") return graph(parse(argc, argv, {"--content", "--dot", "--svg"}));
    return usage();
}
