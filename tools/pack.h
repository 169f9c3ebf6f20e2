#pragma once
// A content pack as the content tools read it: the catalogue with its story sheets, the
// localization table and the story screen's texts. Reading collects every fault found on the
// way (a catalogue entry that cannot be used, a sheet that does not parse) instead of logging
// it, so the validator can report them with the rest.
#include <filesystem>
#include <string>
#include <vector>

#include "model/app_data.h"
#include "platform/i18n/localization.h"

namespace Brightfield::Tools {

// The fault lines of one check, in the order they were found.
using Faults = std::vector<std::string>;

struct PackPaths {
    std::filesystem::path content;  // the source folder: catalogue, sheets, table, scenes, art
    std::filesystem::path built;    // the build's content folder: rendered art, made sounds
};

struct Pack {
    PackPaths paths;
    AppData catalogue;
    platform::LocalizationManager table;
    bool tableLoaded = false;
    // The keys the story screen reveals (its firstText, then its texts), read from its scene.
    std::vector<std::string> storyScreenKeys;

    // A path inside the source folder, as fault lines name it ("content/stories/A.csv").
    std::string file(const std::filesystem::path& relative) const;
    // The sheet's file inside the source folder.
    std::string storyFile(const Scenario& sheet) const;
};

// Reads the pack; faults met while reading go to `faults`.
Pack ReadPack(const PackPaths& paths, Faults& faults);

// Runs fn and moves the log lines it wrote into `faults`.
template <class Fn>
void CollectLog(Faults& faults, Fn&& fn);

}  // namespace Brightfield::Tools

#include "platform/base/log.h"

template <class Fn>
void Brightfield::Tools::CollectLog(Faults& faults, Fn&& fn) {
    size_t before = platform::Log::count();
    fn();
    auto lines = platform::Log::lines();
    for (size_t i = before; i < lines.size(); ++i) faults.push_back(lines[i]);
}
