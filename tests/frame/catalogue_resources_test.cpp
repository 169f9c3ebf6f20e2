// The catalogue is found through the engine's content folders, wherever the program runs.
#include "game_fixture.h"

#include <filesystem>

#include "model/app_data.h"

using namespace Brightfield;

class CatalogueResourcesTest : public GameTest {};

TEST_F(CatalogueResourcesTest, LoadedFromTheContentFoldersNotTheWorkingDirectory) {
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    AppData::SetContentDir("");
    EXPECT_EQ(AppData::Flags(), (std::vector<std::string>{"flag_a", "flag_b"}));
    ASSERT_EQ(AppData::Scenarios().size(), 2u);
    EXPECT_EQ(AppData::Scenarios()[0].scenario->dataArray.size(), 1u);  // its sheet was read
    std::filesystem::current_path(cwd);
}
