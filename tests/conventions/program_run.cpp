/*
 * Runs a program through the shell and collects what it wrote. Arguments are quoted one by one,
 * standard output is read from a pipe to its end, and only then are the exit status and the error
 * text fetched. The error text passes through a temporary file named after this process, so runs
 * within one process must follow one another.
 */
#include "program_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& arg) {
    std::string q = "'";
    // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

fs::path freshDir(const std::string& label) {
    fs::path dir = fs::temp_directory_path() / ("bf-conventions-" + label + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

ProgramRun runProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    const fs::path errFile = fs::temp_directory_path() / ("bf-conventions-err-" + std::to_string(::getpid()));
    std::string command = "env";
    for (const auto& e : environment) command += " " + quoted(e);
    for (const auto& a : args) command += " " + quoted(a);
    command += " 2>" + quoted(errFile.string()) + " </dev/null";
    ProgramRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) run.out.append(buf, n);
    int status = ::pclose(pipe);
    // A shell that did not exit normally gives -1, as does a failed popen.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errFile);
    std::stringstream ss;
    ss << err.rdbuf();
    run.err = ss.str();
    fs::remove(errFile);
    return run;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
