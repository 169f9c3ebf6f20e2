#pragma once
// The camera picture screen: the live picture of the front camera behind a face frame, the
// face frames to pick from (tapped or dragged) and the skin swatches, each row ringing its
// chosen one, and the photo. The camera's rotation and proportions measured here are what the
// face compositor later uses to show every photo upright. The photo goes to
// Session.ActiveFaceSnap and its upload starts in the background.
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/camera.h"
#include "platform/ui/scroll_list.h"
#include "platform/ui/widgets.h"
#include "screens/common/base_screen.h"
#include "screens/common/widgets.h"

namespace Brightfield {

class PictureScreen : public BaseScreen {
public:
    void ApplySkin(int skinIndex);
    void SelectMask();
    void Back();

    // The camera the screen takes: the first front-facing one of the list, else the first.
    static std::string ChooseCamera(const std::vector<platform::CameraDevice>& cameras);

    platform::Ref<platform::RawImage> webCamDisplay;
    platform::Ref<platform::Image> faceOutline;
    platform::Ref<platform::Image> faceOverlay;
    platform::Ref<platform::GameObject> faceContainer;
    platform::Ref<platform::Image> faceTemplate;
    platform::Ref<platform::ScrollList> faceScroll;
    platform::Ref<platform::Image> faceMask;
    platform::Ref<platform::GameObject> skinContainer;
    platform::Ref<platform::Image> skinTemplate;
    platform::Ref<platform::Image> skinMain;
    platform::Ref<platform::Image> skinSecondary;
    std::unique_ptr<platform::CameraTexture> webCamTexture;
    platform::Ref<Loading> loading;

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;
    void OnDestroyed() override;
    void BeforeSceneChanged() override;

private:
    void PopulateFace();
    void PopulateSkin();
    platform::Routine AdjustCamera();
    void ApplyFace(int faceIndex);
    void TakePicture();
    void stopCamera();
};

}  // namespace Brightfield
