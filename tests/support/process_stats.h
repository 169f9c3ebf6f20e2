#pragma once
// What /proc tells of a running process: resident memory now and at its peak, threads, open
// descriptors and the CPU time it has used (user and system).
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

struct ProcessStats {
    long rssKb = 0, peakKb = 0;  // VmRSS and VmHWM
    int threads = 0, files = 0;
    double cpuSeconds = 0;  // user + system
};

inline ProcessStats processStats(pid_t pid) {
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    auto field = [](const std::string& status, const char* name) {
        auto at = status.find(name);
        return at == std::string::npos ? 0L : std::atol(status.c_str() + at + std::strlen(name));
    };
    ProcessStats s;
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string status = read(proc + "/status");
    s.rssKb = field(status, "VmRSS:");
    s.peakKb = field(status, "VmHWM:");
    s.threads = int(field(status, "Threads:"));
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(proc + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++s.files;
    // utime and stime: fields 14 and 15 of /proc/PID/stat, after the command in parentheses.
    const std::string stat = read(proc + "/stat");
    auto close = stat.rfind(')');
    if (close != std::string::npos) {
        std::istringstream rest(stat.substr(close + 2));
        std::string value;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> value; ++i) {
            if (i == 14) utime = std::atol(value.c_str());
            if (i == 15) stime = std::atol(value.c_str());
        }
        s.cpuSeconds = double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
    }
    return s;
}

}  // namespace testsupport
