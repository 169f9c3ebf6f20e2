/*
 * Shows the live camera behind a choice of face frames and skin colours, then takes the photo the
 * later avatar screens use. On start it opens a camera, fills both lists and starts a routine that
 * waits for the picture before turning and sizing the display. Frame, colour and the camera's
 * geometry go to Session as they become known. Taking the picture stores the photo there as well,
 * stops the camera, hands the photo to the upload and moves on to Hair. The camera is also stopped
 * before a scene change and when the screen is destroyed.
 */
#include "screens/avatar/picture_screen.h"

#include "model/app_data.h"
#include "model/session.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "platform/io/resources.h"
#include "services/audio_controller.h"
#include "services/share/visit_uploads.h"

PLATFORM_SCREEN(Brightfield::PictureScreen, "PictureScreen");

namespace Brightfield {
namespace {

// An empty name gives no sprite at all, which clears the Image it is assigned to.
platform::SpritePtr spriteNamed(const std::string& name) {
    return name.empty() ? nullptr : platform::Resources::sprite(name);
}

// Shows the "Selected" ring of the row's item named prefix + chosen and hides the others'.
void markChosen(platform::GameObject* row, const std::string& prefix, int chosen) {
    if (!row) return;
    // Items are told apart by the names the Populate methods give them: prefix "Face" and chosen 2
    // look for "Face2". The whole name is compared, so "Face1" does not also mark "Face12".
    const std::string name = prefix + std::to_string(chosen);
    for (size_t i = 0; i < row->childCount(); ++i) {
        platform::GameObject& item = row->child(i);
        if (platform::GameObject* ring = item.find("Selected")) ring->setActive(item.name() == name);
    }
}

}  // namespace

void PictureScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    f.bind("webCamDisplay", webCamDisplay);
    f.bind("faceOutline", faceOutline);
    f.bind("faceOverlay", faceOverlay);
    f.bind("faceContainer", faceContainer);
    f.bind("faceTemplate", faceTemplate);
    f.bind("faceScroll", faceScroll);
    f.bind("faceMask", faceMask);
    f.bind("skinContainer", skinContainer);
    f.bind("skinTemplate", skinTemplate);
    f.bind("skinMain", skinMain);
    f.bind("skinSecondary", skinSecondary);
    f.bind("loading", loading);
    f.handler("ApplySkin", [this](const platform::FieldValue& arg) {
        // An argument that is not an integer becomes -1, which is no position in the colour list.
        ApplySkin(arg.is_number_integer() ? arg.get<int>() : -1);
    });
    f.handler("SelectMask", [this] { SelectMask(); });
    f.handler("Back", [this] { Back(); });
    f.handler("Menu", [this] { Menu(); });
    f.handler("FakeSplash", [this] { FakeSplash(); });
}

// The first front-facing camera wins; without one the first in the list is taken, and an empty
// list gives an empty name. For back, front, front the answer is the second.
std::string PictureScreen::ChooseCamera(const std::vector<platform::CameraDevice>& cameras) {
    for (const auto& camera : cameras)
        if (camera.isFrontFacing) return camera.name;
    return cameras.empty() ? std::string() : cameras.front().name;
}

void PictureScreen::OnStart() {
    BaseScreen::OnStart();
    if (loading) loading->Hide();

    webCamTexture = std::make_unique<platform::CameraTexture>(ChooseCamera(platform::Cameras::list()));
    if (webCamDisplay) webCamDisplay->texture = webCamTexture->texture();
    webCamTexture->play();

    PopulateFace();
    PopulateSkin();
    // The camera may need several frames to deliver a picture, so the routine waits for it while
    // the screen goes on.
    startRoutine(AdjustCamera());
    if (faceScroll)
        faceScroll->onSnapEnd.add(*this, [this] {
            // The handler runs long after it was added, so the reference is tested again.
            if (!faceScroll) return;
            platform::log("PictureScreen: face " + std::to_string(faceScroll->currentIndex()) + " chosen");
            ApplyFace(faceScroll->currentIndex());
        });
}

void PictureScreen::OnDestroyed() {
    // The camera is stopped before the base class takes the screen down.
    stopCamera();
    BaseScreen::OnDestroyed();
}

void PictureScreen::PopulateFace() {
    if (!faceTemplate || !faceContainer || !faceScroll) {
        platform::log("PictureScreen: the face list is not set up in the scene");
        return;
    }
    const auto& faces = AppData::Faces();
    for (size_t i = 0; i < faces.size(); ++i) {
        const FaceData& face = faces[i];
        platform::GameObject* copy = platform::instantiate(faceTemplate->gameObject(), faceContainer.get());
        if (!copy) continue;
        // markChosen finds the item by this name, so the number must be the entry's index.
        copy->setName("Face" + std::to_string(i));
        copy->setActive(true);
        if (auto* image = copy->getComponent<platform::Image>()) image->sprite = spriteNamed(face.thumb);
        // A tapped frame is chosen as a dragged one is: once the list has come to rest.
        if (auto* button = copy->getComponent<platform::Button>())
            button->onClick.add(*this, [this, i] {
                if (faceScroll) faceScroll->snapTo(static_cast<int>(i));
            });
        // Items are added in catalogue order because the list's current index is later passed to
        // ApplyFace as a catalogue index.
        faceScroll->addItem(*copy);
    }
    markChosen(faceContainer.get(), "Face", 0);
    faceScroll->snapTo(0);
}

// Looks the frame up before changing anything, so an index without an entry leaves both Session
// and the display as they were. Otherwise outline, overlay and mask are replaced together from the
// same entry.
void PictureScreen::ApplyFace(int faceIndex) {
    const FaceData* face = AppData::At(AppData::Faces(), faceIndex);
    if (!face) {
        platform::log("PictureScreen: no face frame " + std::to_string(faceIndex));
        return;
    }
    Session::ActiveFaceIndex = faceIndex;
    markChosen(faceContainer.get(), "Face", faceIndex);
    if (faceOutline) faceOutline->sprite = spriteNamed(face->outline);
    if (faceOverlay) faceOverlay->sprite = spriteNamed(face->overlay);
    if (faceMask) faceMask->sprite = spriteNamed(face->mask);
}

void PictureScreen::PopulateSkin() {
    if (!skinTemplate || !skinContainer) {
        platform::log("PictureScreen: the skin swatches are not set up in the scene");
        return;
    }
    const auto& skins = AppData::Skins();
    // A colour with all four parts at zero stands for no skin chosen yet.
    const platform::Color none{0, 0, 0, 0};
    for (size_t i = 0; i < skins.size(); ++i) {
        const int index = static_cast<int>(i);
        platform::GameObject* copy = platform::instantiate(skinTemplate->gameObject(), skinContainer.get());
        if (copy) {
            copy->setName("Skin" + std::to_string(i));
            copy->setActive(true);
            if (auto* image = copy->getComponent<platform::Image>()) image->color = skins[i];
            if (auto* button = copy->getComponent<platform::Button>())
                button->onClick.add(*this, [this, index] { ApplySkin(index); });
        }
        // Restores the colour in Session, or takes the first one when none is set: if Session
        // holds the fourth colour, the swatches 0 to 2 are passed over and 3 is applied. It comes
        // after the naming above, so that markChosen can find the swatch.
        if ((i == 0 && Session::ActiveSkinColor == none) || Session::ActiveSkinColor == skins[i])
            ApplySkin(index);
    }
}

// Colours both skin areas, stores the colour itself in Session rather than its index, and moves
// the ring. An index without an entry changes nothing.
void PictureScreen::ApplySkin(int skinIndex) {
    const platform::Color* skin = AppData::At(AppData::Skins(), skinIndex);
    if (!skin) {
        platform::log("PictureScreen: no skin colour " + std::to_string(skinIndex));
        return;
    }
    if (skinMain) skinMain->color = *skin;
    if (skinSecondary) skinSecondary->color = *skin;
    Session::ActiveSkinColor = *skin;
    markChosen(skinContainer.get(), "Skin", skinIndex);
}

platform::Routine PictureScreen::AdjustCamera() {
    if (!webCamDisplay) {
        platform::log("PictureScreen: no camera display in the scene");
        co_return;
    }
    platform::GameObject& display = webCamDisplay->gameObject();
    // Hidden until every adjustment below is made, so the visitor does not see the picture turn or
    // change shape.
    display.setActive(false);
    // The negative x scale flips the preview left to right, as in a mirror.
    display.rect().localScale = {-1, 1, 1};

    // Checks again each frame until the camera plays and reports a width of at least 100; the
    // angle and ratio below are read only after that. Until then the display stays hidden and
    // Session's camera values are untouched.
    while (!webCamTexture || !webCamTexture->isPlaying() || webCamTexture->width() < 100)
        co_await platform::nextFrame();

    const int angle = webCamTexture->videoRotationAngle();
    display.rect().pivot = {0.5f, 0.5f};
    // For a camera angle of 90 the display is turned by 90 and Session gets -90; for 0 they are
    // 180 and 0.
    display.rect().localEulerAngles = {0, 0, static_cast<float>(180 - angle)};
    Session::ccwNeeded = -angle;

    // Both sides are cast first because whole-number division would lose the fraction: 1280 by 720
    // gives about 1.78, not 1.
    const float ratio =
        static_cast<float>(webCamTexture->width()) / static_cast<float>(webCamTexture->height());
    if (auto* fitter = display.getComponent<platform::AspectRatioFitter>()) fitter->aspectRatio = ratio;
    Session::videoRatio = ratio;

    // The first rectangle starts at the far edge and has a negative width, so the texture is read
    // flipped along its width.
    webCamDisplay->uvRect =
        webCamTexture->videoVerticallyMirrored() ? platform::Rect{1, 0, -1, 1} : platform::Rect{0, 0, 1, 1};
    const platform::Rect& uv = webCamDisplay->uvRect;
    // Keeps the same four numbers in Session, so the photo can later be shown with the rectangle
    // used here.
    Session::uvRect = {uv.x, uv.y, uv.width, uv.height};
    display.setActive(true);
}

void PictureScreen::SelectMask() {
    // The loading sign goes up first, since TakePicture already asks for the next scene.
    if (loading) loading->Show();
    TakePicture();
    AudioController::PlaySFX("SFX_Next");
}

// Copies the camera's current picture into a texture of its own, which no longer depends on the
// camera. The pixels are read before the camera is stopped, and the photo is in Session before the
// change to Hair, whose items show it.
void PictureScreen::TakePicture() {
    // Without a camera object the photo is a 1 by 1 texture, so Session still gets a texture and
    // not a null pointer.
    auto photo = std::make_shared<platform::Texture>(webCamTexture ? webCamTexture->width() : 1,
                                                     webCamTexture ? webCamTexture->height() : 1,
                                                     platform::Texture::RGBA32);
    if (webCamTexture) photo->setPixels32(webCamTexture->getPixels32());
    photo->apply();
    Session::ActiveFaceSnap = photo;
    stopCamera();
    VisitUploads::UploadFaceSnap(photo);
    ChangeScene(Scenes::Hair);
}

// Covers the ways out that do not take a picture, such as Back.
void PictureScreen::BeforeSceneChanged() { stopCamera(); }

void PictureScreen::Back() { Go("SFX_Back", Scenes::Sport); }

// One visit can come here more than once, for instance from TakePicture and again on destruction.
// The camera object is kept and only told to stop.
void PictureScreen::stopCamera() {
    if (webCamTexture) webCamTexture->stop();
}

}  // namespace Brightfield
