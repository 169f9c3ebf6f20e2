/*
 * Checks how a saved picture is named, written and announced. The name is built from folder, size
 * and time; the write either replaces an earlier file completely or leaves it as it was; the
 * notice is looked up in a small two-language table. The file tests share one folder name per
 * process, which the fixture creates before and removes after each of them.
 */
#include "services/share/saved_picture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/log.h"
#include "text/language_manager_extension.h"

namespace Brightfield {
namespace {

namespace fs = std::filesystem;

// std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2. The
// weekday and day of the year stay 0.
std::tm at(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Reads raw bytes without skipping whitespace. A file that can't be opened gives an empty string.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SavedPicture, FileName) {
    // Date and time parts are padded to two digits (3 becomes 03); the sizes are not, as 1x2 below
    // shows.
    EXPECT_EQ(ScreenShotFileName("/data", 600, 800, at(2024, 3, 5, 14, 3, 9)),
              "/data/screen_600x800_2024-03-05_14-03-09.png");
    EXPECT_EQ(ScreenShotFileName("d", 1, 2, at(1999, 12, 31, 23, 59, 59)),
              "d/screen_1x2_1999-12-31_23-59-59.png");
    EXPECT_EQ(ScreenShotFileName("d", 1, 2, at(2024, 1, 1, 0, 0, 0)), "d/screen_1x2_2024-01-01_00-00-00.png");
}

class SavedFiles : public testing::Test {
protected:
    void SetUp() override {
        platform::Log::setQuiet(true);
        dir = fs::temp_directory_path() / ("bf_photo_save_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(SavedFiles, WritesAndReplaces) {
    const std::vector<uint8_t> first{1, 2, 3, 4}, second{9};
    std::string error;
    const std::string path = (dir / "a.png").string();
    ASSERT_TRUE(WriteFileReplacing(path, first, error)) << error;
    EXPECT_EQ(readAll(path), std::string("\1\2\3\4"));
    ASSERT_TRUE(WriteFileReplacing(path, second, error)) << error;
    EXPECT_EQ(readAll(path), std::string("\x09"));
    // One entry in the folder means the replacing left no temporary file beside the picture.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(SavedFiles, MissingFolderFails) {
    std::string error;
    EXPECT_FALSE(WriteFileReplacing((dir / "no" / "a.png").string(), std::vector<uint8_t>{1}, error));
    EXPECT_FALSE(error.empty());
}

// A full disk, made with a file size limit: the write fails, no partial file remains and an
// earlier file of the same name keeps its content.
TEST_F(SavedFiles, FullDiskLeavesNothingHalfWritten) {
    const std::string path = (dir / "b.png").string();
    std::string error;
    ASSERT_TRUE(WriteFileReplacing(path, std::vector<uint8_t>{7, 7}, error));

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the oversized write fail with an error
    // instead.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, since an unprivileged process can't raise a hard limit
    // again. The 100000 bytes below break off at 1000.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = WriteFileReplacing(path, std::vector<uint8_t>(100000, 1), error);
    // The limit holds for the whole process, so it is lifted before any check can report, and
    // before the signal gets its old handling back.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readAll(path), std::string("\7\7"));
    EXPECT_FALSE(fs::exists(path + ".part"));
}

// A language column's heading ends in the code that setLanguage() takes, en or ar.
const char* kTable =
    "key,English|English|en,Arabic|\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9|ar\n"
    "Share_Location,Saved on this tablet,\xD9\x87\xD9\x86\xD8\xA7\n";

TEST(SavedPicture, NoticeIsTheHeadlineAndTheFileNameWithoutItsFolder) {
    platform::Log::setQuiet(true);
    platform::LocalizationManager manager;
    ASSERT_TRUE(manager.loadText(kTable, "localization.csv"));
    ASSERT_TRUE(manager.setLanguage("en"));
    const std::string path = "/data/screen_600x800_2024-03-05_14-03-09.png";
    EXPECT_EQ(SavedLocationText(manager), "Saved on this tablet");
    EXPECT_EQ(SavedFileNameText(manager, path), "screen_600x800_2024-03-05_14-03-09.png");

    // Arabic labels lay characters out right to left: the name comes reversed to read forwards.
    ASSERT_TRUE(manager.setLanguage("ar"));
    EXPECT_EQ(SavedLocationText(manager),
              LanguageManagerExtension::GetTextValueSpecial(manager, "Share_Location"));
    // The extension is reversed along with the rest: the closing 09.png comes first, as gnp.90.
    EXPECT_EQ(SavedFileNameText(manager, path), "gnp.90-30-41_50-30-4202_008x006_neercs");
}

}  // namespace
}  // namespace Brightfield
