#pragma once
// Reading what an end-to-end game run left behind: a file's text, the values of its log lines,
// the picture links a log shows more of than their first letters.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every value logged after `prefix`, in order.
inline std::vector<std::string> logged(const std::string& log, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

// The id of a hub picture link: "http://host/i/AbCd123.png" gives "AbCd123".
inline std::string pictureId(const std::string& link) {
    const size_t start = link.rfind("/i/");
    if (start == std::string::npos) return "";
    const size_t end = link.find('.', start);
    return link.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
}

// Every place in the log where a picture link ("/i/" then the id) shows more than the id's first
// four letters, with what follows it: whoever reads those letters cannot open the picture.
inline std::vector<std::string> picturesShownWhole(const std::string& log) {
    std::vector<std::string> out;
    for (size_t at = log.find("/i/"); at != std::string::npos; at = log.find("/i/", at + 1)) {
        size_t letters = 0;
        while (at + 3 + letters < log.size() &&
               std::isalnum(static_cast<unsigned char>(log[at + 3 + letters])))
            ++letters;
        if (letters > 4) out.push_back(log.substr(at, 3 + letters));
    }
    return out;
}

}  // namespace e2e
