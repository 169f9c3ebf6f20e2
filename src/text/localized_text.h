#pragma once
// A fixed label whose text comes from the localization table: it sets the Text on its own
// object to the text of `key` (prepared for display, Arabic shaped) and the label's direction
// to the language's when it starts and again whenever the current language changes.
#include <string>

#include "platform/core/component.h"
#include "platform/core/fields.h"

namespace Brightfield {

class LocalizedText : public platform::Component {
public:
    std::string key;

    // Looks the text up again now (also when the language did not change).
    void Refresh();

protected:
    void declare(platform::Fields& f) override;
    void start() override;
    void update() override;

private:
    std::string shownLanguage_;
};

}  // namespace Brightfield
