#pragma once
// Reads a game's --log file as its lines without their leading UTC time
// ("2026-12-24T14:03:05.123Z "), so tests match the bare lines as the game logged them.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace testsupport {

inline std::string readLogFile(const std::filesystem::path& path) {
    static const std::regex time(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )");
    std::ifstream in(path);
    std::string text;
    for (std::string line; std::getline(in, line);) text += std::regex_replace(line, time, "") + "\n";
    return text;
}

}  // namespace testsupport
