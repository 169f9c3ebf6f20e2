#pragma once
// The share screen's saved file: its name, the writing of its bytes and the notice text.
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include "platform/i18n/localization.h"

namespace Brightfield {

// "{folder}/screen_{w}x{h}_{yyyy-MM-dd_HH-mm-ss}.png" for the given local time.
std::string ScreenShotFileName(std::string_view folder, int width, int height, const std::tm& localTime);

// The local time now, broken down.
std::tm LocalTimeNow();

// Writes the bytes to `path`, creating the file or replacing its content. The bytes go to a
// temporary file beside it first, which then takes the name, so a failed write (a full disk,
// no access) leaves any earlier file of that name untouched and no partial file behind.
// false, with the reason in `error`, when it could not write.
bool WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

// The saved-file notice's headline: the localized "Share_Location" text ("Saved on this
// tablet"), prepared for display like every label's text (Arabic shaped).
std::string SavedLocationText(const platform::LocalizationManager& manager);

// The notice's small line under the headline: the file name without its folder. Labels in
// Arabic lay their characters out right to left, so there the name comes reversed character by
// character, which shows it in its own left-to-right order.
std::string SavedFileNameText(const platform::LocalizationManager& manager, std::string_view path);

}  // namespace Brightfield
