// Finding one of the console's built-in files by name.
#include "hub/console/console_assets.h"

namespace brightfield::hub {

const ConsoleAsset* consoleAsset(std::string_view name) {
    for (const ConsoleAsset& asset : consoleAssets())
        if (asset.name == name) return &asset;
    return nullptr;
}

}  // namespace brightfield::hub
