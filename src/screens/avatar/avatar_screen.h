#pragma once
// The two avatar review screens: the finished avatar with the player's flag, sport and a
// sentence of the mascot. AvatarScreen ends avatar creation (its picture is captured and
// uploaded in the background); Avatar2Screen closes a visit and sends the analytics record.
#include "platform/ui/widgets.h"
#include "screens/common/base_screen.h"
#include "screens/common/face.h"
#include "screens/common/widgets.h"

namespace Brightfield {

// The player's face, flag and sport as both screens show them.
void SetUpAvatar(Face* face, platform::Image* flag, platform::Image* sport);

class AvatarScreen : public BaseScreen {
public:
    void Play();
    void Share();
    void Back();

    platform::Ref<Face> face;
    platform::Ref<platform::Image> flag;
    platform::Ref<platform::Image> sport;
    platform::Ref<platform::Text> mascotSentence;
    platform::Ref<platform::GameObject> screenshotCanvas;
    platform::Ref<platform::GameObject> screenshotTarget;
    bool isProcessing = false;
    platform::Ref<Loading> loading;

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;

private:
    // Captures the avatar panel and uploads the picture in the background.
    platform::Routine ProcessUpload();
};

class Avatar2Screen : public BaseScreen {
public:
    void Share();
    void Quit();
    void Back();

    platform::Ref<Face> face;
    platform::Ref<platform::Image> flag;
    platform::Ref<platform::Image> sport;
    platform::Ref<platform::Component> selectiveScreenshot;
    platform::Ref<platform::Text> mascotSentence;

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;
};

}  // namespace Brightfield
