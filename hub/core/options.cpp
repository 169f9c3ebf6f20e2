/*
 * Finds the default modules directory, first in the installed tree around the running program.
 */
#include "hub/core/options.h"

#include <filesystem>

namespace brightfield::hub {

std::string defaultModulesDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // /opt/bf/bin/hub leads to /opt/bf/share/brightfield-hub/modules.
        auto beside = exe.parent_path().parent_path() / "share" / "brightfield-hub" / "modules";
        if (std::filesystem::is_directory(beside, ec)) return beside.string();
    }
#ifdef BF_HUB_SOURCE_MODULES
    return BF_HUB_SOURCE_MODULES;
#else
    return "modules";
#endif
}

}  // namespace brightfield::hub
