/*
 * Names a saved screenshot, writes its bytes to disk and prepares the texts that tell the visitor
 * about it. The name is made from a folder, a size and a broken-down time; the writer fills a
 * temporary file and renames it over the final path as its last step.
 */
#include "services/share/saved_picture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "platform/base/utf.h"
#include "text/language_manager_extension.h"

namespace Brightfield {

std::string ScreenShotFileName(std::string_view folder, int width, int height, const std::tm& localTime) {
    char stamp[32];
    // On 0 the buffer's content is unspecified, so it is made an empty string before being read.
    if (std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &localTime) == 0) stamp[0] = '\0';
    return std::string(folder) + "/screen_" + std::to_string(width) + "x" + std::to_string(height) + "_" +
           stamp + ".png";
}

std::tm LocalTimeNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

bool WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    // Staying in the same folder keeps the rename within one file system, where it replaces the
    // old file in one step.
    const std::string temporary = path + ".part";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // The code comes in as a value because close and unlink may change errno.
    auto fail = [&](int code) {
        error = std::strerror(code);
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    };
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        // write may take fewer bytes than asked, so the loop resumes after those taken.
        written += static_cast<size_t>(n);
    }
    // close can report a delayed write error. This branch does not use fail, which would close the
    // descriptor a second time.
    if (::close(fd) != 0) {
        error = std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string SavedLocationText(const platform::LocalizationManager& manager) {
    return LanguageManagerExtension::GetTextValueSpecial(manager, "Share_Location");
}

std::string SavedFileNameText(const platform::LocalizationManager& manager, std::string_view path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return LanguageManagerExtension::IsArabic(manager) ? platform::reverseCharacters(name) : name;
}

}  // namespace Brightfield
