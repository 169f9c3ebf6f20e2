// A full disk under the data folder when the share screen saves its picture: a log line
// names the failure, no "saved" notice shows, and the game goes on. The data folder is a
// tiny memory file system, filled up; where it cannot be mounted the test is skipped.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "fault_harness.h"
#include "platform/io/device.h"

using namespace faults;

namespace {

class FullDataFolder {
public:
    explicit FullDataFolder(fs::path path) : path_(std::move(path)) {
        fs::create_directories(path_);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~FullDataFolder() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    // Fills the file system up to `keepFree` bytes.
    void fill(size_t keepFree) {
        struct statvfs s {};
        ::statvfs(path_.c_str(), &s);
        const size_t free = static_cast<size_t>(s.f_bavail) * s.f_frsize;
        std::ofstream filler(path_ / "filler", std::ios::binary);
        filler << std::string(free > keepFree ? free - keepFree : 0, 'x');
    }

private:
    fs::path path_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace

TEST(FullDisk, SavingThePictureFailsWithALogLineAndTheGameGoesOn) {
    TempDir dir("full_disk");
    FullDataFolder data(dir.path() / "game");
    if (!data.mounted()) GTEST_SKIP() << "cannot mount a small file system here: " << data.error();
    // Room for the preferences, none for a picture.
    data.fill(12 * 1024);
    TestHub hub(dir.path() / "hub");
    const uint16_t port = hub.start(0);
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    GameRun game(dir.path(),
                 visitScript("", toShareScript() + "tap Save\n"
                                                   "waitfor log Save Locally failed\n"
                                                   "frames 10\n"
                                                   "tap Back\n"
                                                   "waitfor scene Avatar2\n"),
                 settingsText(port, base, base + "/analytics"));
    const int code = game.wait(60);
    const std::string log = game.log();
    if (code != 0) dir.keep();
    ASSERT_EQ(code, 0) << log;
    EXPECT_TRUE(contains(log, "No space left on device")) << log;
    EXPECT_FALSE(contains(log, "Save Locally: ")) << log;
    // Besides the filler and the tablet's tag key, only the preferences: no piece of a picture.
    for (const auto& entry : fs::directory_iterator(dir.path() / "game")) {
        const std::string name = entry.path().filename().string();
        if (name == "filler" || name == platform::Device::TagKeyFile) continue;
        EXPECT_EQ(entry.path().extension(), ".json") << entry.path();
    }
}
