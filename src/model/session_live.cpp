// The Session properties that read the engine: its real-time clock and the localization
// manager's current language.
#include <algorithm>
#include <cctype>

#include "model/session.h"
#include "platform/i18n/localization.h"
#include "platform/core/time.h"

namespace Brightfield {

float Session::TotalTimePlayed() {
    return static_cast<float>(platform::Time::realtimeSinceStartup()) - TimeStartedPlaying;
}

bool Session::IsArabic() {
    std::string name = platform::LocalizationManager::instance().currentLanguage().englishName;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.find("arabic") != std::string::npos;
}

}  // namespace Brightfield
