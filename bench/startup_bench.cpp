// Start-up time of the game program to its first Splash frame, next to the same program
// starting on a content folder that holds one empty scene. Each run is a fresh
// `brightfield --headless` child (its own data folder, against a hub on loopback) playing a
// one-line script, `expect scene Splash`; the driver logs "Script ... finished at frame 1"
// during the first frame, and the time is taken when that line reaches this process. A
// headless frame is drawn only when a picture of it is taken, so the second pair of cases
// adds `shot FILE` to the script: the first frame drawn, read back and saved as PNG.
// The cases take turns, run after run, so a change of the machine's load hits them alike.
//   bf_bench_startup [--runs N] [--program FILE]   (FILE: another build of the game, to compare)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game_process.h"

namespace {

struct Case {
    const char* name;
    bool emptyContent;
    bool drawn;
    bool help;  // `brightfield --help`: loads the program and leaves
    std::vector<double> marker, exit, peak;
};

}  // namespace

int main(int argc, char** argv) {
    int runs = 11;
    std::string program = BF_GAME_PROGRAM;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--program") program = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: bf_bench_startup [--runs N] [--program FILE]\n");
            return 2;
        }
    }
    bench::GameHarness harness("bf_bench_startup");
    const std::string empty = (harness.dir() / "empty_content").string();
    harness.writeFile("empty_content/scenes/Splash.json",
                      R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}]}]})");
    const std::string updated = harness.writeFile("first_frame.txt", "expect scene Splash\n");
    const std::string drawn =
        harness.writeFile("first_frame_drawn.txt",
                          "expect scene Splash\nshot " + (harness.dir() / "first.png").string() + "\n");

    std::vector<Case> cases = {
        {"Splash, first frame run", false, false, false, {}, {}, {}},
        {"empty scene, first frame run", true, false, false, {}, {}, {}},
        {"Splash, first frame drawn and saved", false, true, false, {}, {}, {}},
        {"empty scene, first frame drawn and saved", true, true, false, {}, {}, {}},
        {"brightfield --help", false, false, true, {}, {}, {}},
    };
    const std::string marker = " finished at frame ";
    int n = 0;
    for (int r = 0; r < runs; ++r) {
        for (auto& c : cases) {
            std::vector<std::string> args;
            if (c.help) {
                args = {program, "--help"};
            } else {
                std::vector<std::string> extra = {"--script", c.drawn ? drawn : updated};
                if (c.emptyContent) extra.insert(extra.end(), {"--content", empty});
                args = harness.gameArgs(program, n++, extra);
            }
            bench::ChildRun run = bench::runChild(args, c.help ? "" : marker, 60);
            if (run.exitCode != 0 || (!c.help && run.markerMs < 0)) {
                std::fprintf(stderr, "bf_bench_startup: %s: exit %d\n%s\n", c.name, run.exitCode,
                             run.output.c_str());
                return 1;
            }
            c.marker.push_back(c.help ? run.exitMs : run.markerMs);
            c.exit.push_back(run.exitMs);
            c.peak.push_back(run.peakKiB / 1024.0);
        }
    }

    std::printf("Start-up of %s --headless, %d runs a case, spawn to the marker line\n", program.c_str(),
                runs);
    std::printf("%-42s %10s %10s %10s %10s\n", "case", "median ms", "worst ms", "exit ms", "peak MiB");
    for (const auto& c : cases)
        std::printf("%-42s %10.1f %10.1f %10.1f %10.1f\n", c.name, bench::medianOf(c.marker),
                    bench::worstOf(c.marker), bench::medianOf(c.exit), bench::medianOf(c.peak));
    auto ratio = [&](const Case& figure, const Case& base) {
        std::printf("ratio %-36s median %5.2f  worst %5.2f\n", figure.name,
                    bench::medianOf(figure.marker) / bench::medianOf(base.marker),
                    bench::worstOf(figure.marker) / bench::worstOf(base.marker));
    };
    std::printf("figure over its empty-scene baseline:\n");
    ratio(cases[0], cases[1]);
    ratio(cases[2], cases[3]);
    return 0;
}
