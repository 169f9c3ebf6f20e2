#pragma once
// Runs one of the programs as a separate process, the way a user does, and keeps its exit
// status, its standard output and its standard error apart.
#include <filesystem>
#include <string>
#include <vector>

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// `environment` entries ("NAME=value") are set for that run only; args[0] is the program.
ProgramRun runProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment = {});

// A fresh empty folder for one test.
std::filesystem::path freshDir(const std::string& label);

// The lines of a text.
std::vector<std::string> linesOf(const std::string& text);
