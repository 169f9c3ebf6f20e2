// Peak resident memory of a whole visit: the game program playing a driver script headless
// to its end (a fresh data folder, against a hub on loopback, as the end-to-end tests run it),
// next to the same program sitting on the Splash screen, with no script, for as many frames
// as the visit took (the driver logs the frame it finished at). Each visit has a hub of its
// own, since the scripts expect a new player on the device "e2e-tablet". The figure is the child's
// ru_maxrss from wait4, what /usr/bin/time -v calls "Maximum resident set size". The two
// take turns, run after run.
//   bf_visit_memory [--runs N] [--script FILE] [--program FILE]   (FILE: another build, to compare)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game_process.h"

namespace {

long framesOf(const std::string& output, const std::string& marker) {
    size_t at = output.find(marker);
    return at == std::string::npos ? -1 : std::atol(output.c_str() + at + marker.size());
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::string script = std::string(BF_E2E_DIR) + "/solo_visit.txt";
    std::string program = BF_GAME_PROGRAM;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--script") script = argv[i + 1];
        else if (a == "--program") program = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: bf_visit_memory [--runs N] [--script FILE] [--program FILE]\n");
            return 2;
        }
    }
    const std::string marker = " finished at frame ";
    std::vector<double> visitPeak, splashPeak, visitCpu, splashCpu, visitWall, splashWall;
    long frames = 0;
    int n = 0;
    for (int r = 0; r < runs; ++r) {
        bench::GameHarness harness("bf_visit_memory");
        bench::ChildRun visit = bench::runChild(
            harness.gameArgs(program, n++, {"--script", script, "--seconds", "300"}, "e2e-tablet"), marker,
            330);
        frames = framesOf(visit.output, marker);
        if (visit.exitCode != 0 || frames <= 0) {
            std::fprintf(stderr, "bf_visit_memory: the visit did not finish (exit %d)\n%s\n", visit.exitCode,
                         visit.output.c_str());
            return 1;
        }
        bench::ChildRun splash =
            bench::runChild(harness.gameArgs(program, n++, {"--frames", std::to_string(frames)}), "", 330);
        if (splash.exitCode != 0) {
            std::fprintf(stderr, "bf_visit_memory: the Splash run failed (exit %d)\n%s\n", splash.exitCode,
                         splash.output.c_str());
            return 1;
        }
        visitPeak.push_back(visit.peakKiB / 1024.0);
        splashPeak.push_back(splash.peakKiB / 1024.0);
        visitCpu.push_back(visit.cpuMs / 1e3);
        splashCpu.push_back(splash.cpuMs / 1e3);
        visitWall.push_back(visit.exitMs / 1e3);
        splashWall.push_back(splash.exitMs / 1e3);
    }
    std::printf("Peak resident memory of %s, %d runs a case; the visit: %s, %ld frames (last run)\n",
                program.c_str(), runs, script.substr(script.find_last_of('/') + 1).c_str(), frames);
    std::printf("%-34s %14s %14s %10s %10s\n", "case", "peak MiB (med)", "peak MiB (max)", "CPU s", "wall s");
    std::printf("%-34s %14.1f %14.1f %10.1f %10.1f\n", "the whole visit", bench::medianOf(visitPeak),
                bench::worstOf(visitPeak), bench::medianOf(visitCpu), bench::medianOf(visitWall));
    std::printf("%-34s %14.1f %14.1f %10.1f %10.1f\n", "Splash for as many frames",
                bench::medianOf(splashPeak), bench::worstOf(splashPeak), bench::medianOf(splashCpu),
                bench::medianOf(splashWall));
    std::printf("ratio visit / Splash: median %.2f  max %.2f\n",
                bench::medianOf(visitPeak) / bench::medianOf(splashPeak),
                bench::worstOf(visitPeak) / bench::worstOf(splashPeak));
    return 0;
}
