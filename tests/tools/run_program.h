#pragma once
// Runs brightfield-content as a separate program, the way writers and CI run it.
#include <filesystem>
#include <string>
#include <vector>

struct ProgramResult {
    int status = -1;                 // exit status; -1 when it did not exit normally
    std::vector<std::string> lines;  // standard output, one entry per line
    std::string errors;              // standard error
};

ProgramResult RunContentTool(const std::vector<std::string>& args);

// A fresh empty folder for one test.
std::filesystem::path MakeTempDir(const std::string& label);
