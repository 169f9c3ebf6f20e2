// Graphviz is run as a program: `dot -Tsvg -o FILE`, fed the graph on its standard input.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "tools/story_graph.h"

extern char** environ;

namespace Brightfield::Tools {

bool RenderSvg(const std::string& dot, const std::string& svgPath, std::string& error) {
    int fds[2];
    // Close-on-exec keeps the write end out of the child; if dot held a copy, it would never see
    // the end of its input. The adddup2 below gives it a standard input without that flag.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    std::vector<std::string> args = {"dot", "-Tsvg", "-o", svgPath};
    std::vector<char*> argv;
    // These pointers refer to the strings in args, which must stay unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "dot", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        close(fds[1]);
        error = std::string("cannot run dot: ") + std::strerror(rc);
        return false;
    }
    // A dot that stops reading early must not end this program with SIGPIPE.
    struct sigaction ignore {
    }, previous{};
    // Set only after the spawn, because dot would inherit an ignored signal.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    bool written = true;
    // A pipe may take only part of a write, so each round goes on from where the last one stopped.
    for (size_t at = 0; at < dot.size();) {
        ssize_t n = write(fds[1], dot.data() + at, dot.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        at += static_cast<size_t>(n);
    }
    // Must come before the wait: dot reads until end of input, so the other order would leave both
    // processes waiting.
    close(fds[1]);
    sigaction(SIGPIPE, &previous, nullptr);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // Dot's own failure is reported ahead of a short write, since it may be the cause of it.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "dot failed" + (WIFEXITED(status) ? " with status " + std::to_string(WEXITSTATUS(status))
                                                  : std::string(" (killed)"));
        return false;
    }
    if (!written) {
        error = "dot did not read the whole graph";
        return false;
    }
    return true;
}

}  // namespace Brightfield::Tools
