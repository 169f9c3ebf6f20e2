// The Session properties that read the engine: its real-time clock and the localization
// manager's current language.
#include "model/session.h"
#include "platform/base/strings.h"
#include "platform/core/time.h"
#include "platform/i18n/localization.h"

namespace Brightfield {

float Session::TotalTimePlayed() {
    return static_cast<float>(platform::Time::realtimeSinceStartup()) - TimeStartedPlaying;
}

bool Session::IsArabic() {
    std::string name =
        platform::lower(platform::LocalizationManager::instance().currentLanguage().englishName);
    return name.find("arabic") != std::string::npos;
}

}  // namespace Brightfield
