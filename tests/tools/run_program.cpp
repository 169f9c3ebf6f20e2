/*
 * Runs the content tool as a child process and collects its exit status, output lines and error
 * text. The child writes into two pipes; the parent closes its own copies of the write ends,
 * drains both pipes together, and only then waits for the exit. Waiting first could hang, because
 * a child blocked on a full pipe never ends.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace {

// Reads both pipes to their ends (either may fill while the other is read).
void drain(int out, int err, std::string& outText, std::string& errText) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    int open = 2;
    char buf[4096];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP without POLLIN; it must still be read, as only the
            // read that returns 0 ends that pipe.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? outText : errText).append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll ignores entries with a negative descriptor, so the finished pipe drops out
                // while the other goes on.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

ProgramResult RunContentTool(const std::vector<std::string>& args) {
    int out[2], err[2];
    // O_CLOEXEC keeps these descriptors out of the child. The copies made by dup2 don't inherit
    // the flag, so the child's stdout and stderr stay open.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> all = {BF_CONTENT_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, which must not change until the spawn is done.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, BF_CONTENT_TOOL, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, the pipe never reports its end and drain would not
    // return.
    close(out[1]);
    close(err[1]);
    ProgramResult result;
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        result.errors = "cannot start " BF_CONTENT_TOOL;
        return result;
    }
    std::string text;
    drain(out[0], err[0], text, result.errors);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline is kept; a final newline adds no empty entry. "a\n\nb"
        // gives "a", "" and "b".
        if (end == std::string::npos) end = text.size();
        result.lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::filesystem::path MakeTempDir(const std::string& label) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("bf-content-" + label + "-XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    return pattern;
}
