// --version and --help of every program: exit 0, on standard output, the project's version, and
// a described line for every option (for the game and the hub, every row of the parser's table).
#include <gtest/gtest.h>

#include <regex>

#include "app/command_line.h"
#include "hub/options.h"
#include "platform/base/program_info.h"
#include "program_run.h"

namespace {

struct Program {
    const char* path;
    const char* name;
    std::vector<std::string> options;  // the parser's option names, when the test can reach them
};

// Reduces the rows to their names, the form in which the help test looks them up.
std::vector<std::string> names(const std::vector<platform::OptionHelp>& table) {
    std::vector<std::string> n;
    for (const auto& o : table) n.push_back(o.name);
    return n;
}

// The game's and the hub's options come from the parsers' own tables, so a new row there is
// demanded of --help without a change here. The lists of the other two programs are written by
// hand and have to be extended with them.
std::vector<Program> programs() {
    std::vector<platform::OptionHelp> game, hub;
    for (const auto& o : app::commandLineOptions()) game.push_back(o.help);
    for (const auto& o : brightfield::hub::commandLineOptions()) hub.push_back(o.help);
    return {{BF_GAME_PROGRAM, "brightfield", names(game)},
            {BF_HUB_PROGRAM, "brightfield-hub", names(hub)},
            {BF_CONTENT_PROGRAM, "brightfield-content", {"--built", "--content", "--dot", "--svg"}},
            {BF_LOAD_PROGRAM,
             "brightfield-hub-load",
             {"--url", "--key", "--mode", "--clients", "--duration", "--rounds"}}};
}

TEST(ProgramConventions, VersionNamesTheProgramAndTheProjectVersion) {
    for (const auto& p : programs()) {
        ProgramRun run = runProgram({p.path, "--version"});
        EXPECT_EQ(run.status, 0) << p.name;
        const std::string expected = std::string(p.name) + " " + platform::projectVersion();
        // rfind from position 0 can only match at the very start. The next check then compares the
        // whole output with the text this test builds itself.
        EXPECT_EQ(run.out.rfind(expected, 0), 0u) << p.name << ": " << run.out;
        EXPECT_EQ(run.out, platform::versionText(p.name)) << p.name;
    }
}

TEST(ProgramConventions, HelpDescribesEveryOptionOnStandardOutput) {
    // Two spaces, the option, perhaps one word for its value, then a text: "  --frames N  Stop
    // after N frames" yields "--frames". An option alone on its line does not match. Names may
    // hold only small letters and hyphens, so an option with a digit would need a wider pattern.
    const std::regex described(R"(^  (--[a-z-]+)( \S+)?\s+\S.*)");
    for (const auto& p : programs()) {
        ProgramRun run = runProgram({p.path, "--help"});
        EXPECT_EQ(run.status, 0) << p.name;
        EXPECT_EQ(run.err, "") << p.name;
        std::vector<std::string> listed;
        // Headings and other lines that do not fit the pattern are passed over.
        for (const auto& line : linesOf(run.out)) {
            std::smatch m;
            if (std::regex_match(line, m, described)) listed.push_back(m[1]);
        }
        for (const auto& option : p.options)
            EXPECT_NE(std::find(listed.begin(), listed.end(), option), listed.end())
                << p.name << " --help has no described line for " << option;
        for (const char* always : {"--help", "--version"})
            EXPECT_NE(std::find(listed.begin(), listed.end(), always), listed.end())
                << p.name << " " << always;
    }
}

// Reads the tables directly without starting a program, so an empty text is reported by the name
// of its row.
TEST(ProgramConventions, EveryOptionOfTheTablesHasAHelpText) {
    for (const auto& o : app::commandLineOptions()) EXPECT_FALSE(o.help.help.empty()) << o.help.name;
    for (const auto& o : brightfield::hub::commandLineOptions())
        EXPECT_FALSE(o.help.help.empty()) << o.help.name;
}

TEST(ProgramConventions, UnknownOptionIsRefusedWithExitTwo) {
    for (const auto& p : programs()) {
        std::vector<std::string> args = {p.path};
        if (std::string(p.name) == "brightfield-content") args.push_back("validate");
        args.push_back("--no-such-option");
        // The option comes with a value, so it has the shape of a complete pair and only its name
        // is wrong.
        args.push_back("1");
        EXPECT_EQ(runProgram(args).status, 2) << p.name;
    }
}

}  // namespace
