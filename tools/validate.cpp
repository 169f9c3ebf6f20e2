#include "tools/validate.h"

#include "model/scenes.h"
#include "platform/io/resources.h"

namespace Brightfield::Tools {

Report Validate(const PackPaths& paths) {
    // The scene loader finds sprites, clips, scenes and templates through the resources:
    // generated files in the build's folder first, then the pack's sources.
    platform::Resources::setRoots({paths.built, paths.content});
    platform::Resources::clearCache();
    Report report;
    Faults& faults = report.faults;
    Pack pack = ReadPack(paths, faults);
    CheckStories(pack, faults);
    CheckKeys(pack, faults);
    CheckAssets(pack, faults);
    CheckScenes(pack, faults);
    Faults ignored;
    auto sheets = PackSheets(pack, ignored);
    size_t rows = 0;
    for (const auto& s : sheets) rows += s.dataArray.size();
    report.summary = std::to_string(sheets.size()) + " story sheets (" + std::to_string(rows) + " rows), " +
                     std::to_string(pack.table.languageCount()) + " languages, " +
                     std::to_string(SceneCount) + " scenes";
    return report;
}

}  // namespace Brightfield::Tools
