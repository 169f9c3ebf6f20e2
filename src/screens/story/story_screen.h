#pragma once
// The story selection screen: the mascot greets the player, then every story of the catalogue
// is a button. A returning player also gets the none choice, which plays a short closing
// exchange and then moves on to the Avatar2 scene.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/widgets.h"
#include "screens/common/base_screen.h"

namespace Brightfield {

class StoryScreen : public BaseScreen {
public:
    void Back();

    // Reveals the localized text of `key` on `label` letter by letter, then calls callback.
    void StartDisplayText(platform::Ref<platform::Text> label, const std::string& key,
                          std::function<void()> callback);
    // Finishes the running reveal at once (its callback runs here instead).
    void StopDisplayText();

    platform::Ref<platform::GameObject> itemTemplate;
    platform::Ref<platform::GameObject> itemContainer;
    platform::Ref<platform::Text> sentence;
    platform::Ref<platform::GameObject> secondBubble;
    platform::Ref<platform::Text> secondSentence;
    platform::Ref<platform::Text> suggestion;
    platform::Ref<platform::GameObject> mascot;
    platform::Ref<platform::Text> header;
    std::string firstText;
    std::vector<std::string> texts;

    bool isTweening = false;
    std::string targetText;
    platform::Ref<platform::Text> targetTMP;
    std::function<void()> OnCompleteText;
    int currentTextIndex = 0;
    bool isChoosing = false;
    platform::RoutineHandle DisplayText;

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;
    void OnUpdate() override;

private:
    platform::Routine displayText(platform::Ref<platform::Text> label, std::string text,
                                  std::function<void()> callback);
    void PopulateItems();
    void ChooseNone();
    // texts[index], or nullptr (logged) when the scene holds fewer keys.
    const std::string* textKey(size_t index) const;
};

}  // namespace Brightfield
