/*
 * Shows the visit's picture, turns its upload link into a QR code and saves the picture on the
 * device. The picture, link and upload state live in Session; the screen keeps copies of the link
 * and state it last drew. Pressing Open draws the code, and from then on the update step redraws
 * it when either Session value differs from its copy, so a late link appears without another
 * press. Saving runs apart from this: a worker encodes and writes while a routine waits for its
 * result.
 */
#include "screens/share/share_screen.h"

#include <filesystem>

#include "model/session.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/i18n/localization.h"
#include "platform/io/device.h"
#include "platform/io/qr.h"
#include "screens/common/qr_texture.h"
#include "services/share/background_work.h"
#include "services/share/saved_picture.h"
#include "services/share/visit_uploads.h"

PLATFORM_SCREEN(Brightfield::ShareScreen, "ShareScreen");

namespace Brightfield {

namespace {

// Shows a texture in the raw image; an aspect-ratio fitter on it takes the texture's
// proportions, so the picture and the square QR code are each drawn undistorted.
void ShowTexture(platform::RawImage& image, std::shared_ptr<platform::Texture> texture) {
    // With no texture, or one of height 0, the fitter keeps its earlier ratio, which also avoids a
    // division by zero. A 1080 by 1920 picture gives 0.5625.
    if (texture && texture->height() > 0)
        if (auto* fitter = image.gameObject().getComponent<platform::AspectRatioFitter>())
            fitter->aspectRatio =
                static_cast<float>(texture->width()) / static_cast<float>(texture->height());
    image.texture = std::move(texture);
}

}  // namespace

void ShareScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    f.bind("itemTemplate", itemTemplate);
    f.bind("itemContainer", itemContainer);
    f.bind("qrImage", qrImage);
    f.bind("loading", loading);
    f.bind("savedLocation", savedLocation);
    f.bind("savedFileName", savedFileName);
    f.bind("notification", notification);
    f.bind("preparing", preparing);
    f.bind("failed", failed);
    f.handler("Open", [this] { Open(); });
    f.handler("Retry", [this] { Retry(); });
    f.handler("Save", [this] { Save(); });
    f.handler("CloseNotification", [this] { CloseNotification(); });
    f.handler("Back", [this] { Back(); });
    f.handler("Menu", [this] { Menu(); });
    f.handler("FakeSplash", [this] { FakeSplash(); });
}

void ShareScreen::OnStart() {
    BaseScreen::OnStart();
    if (loading) loading->setActive(false);
    if (auto* image = qrImage.get()) ShowTexture(*image, Session::ActiveScreenshotTexture);
    if (notification) notification->setActive(false);
    if (preparing) preparing->setActive(false);
    if (failed) failed->setActive(false);
}

void ShareScreen::OnUpdate() {
    BaseScreen::OnUpdate();
    // Until Open is pressed the picture stays up, even if the link arrives. Both values are
    // compared because an upload can fail with the link still empty, which changes only the state.
    if (codeAsked &&
        (Session::ActiveScreenshotUrl != shownLink || Session::ActiveScreenshotUpload != shownUpload))
        showCode();
}

void ShareScreen::Open() {
    platform::log("Try Live Link...");
    codeAsked = true;
    shownLink.clear();  // each press makes the code anew
    if (Session::ActiveScreenshotUrl.empty()) platform::log("Share: no link to show as a QR code yet");
    showCode();
}

void ShareScreen::Retry() {
    platform::log("Share: the picture is uploaded again");
    VisitUploads::UploadAvatarPicture();
    showCode();
}

void ShareScreen::showCode() {
    const std::string& link = Session::ActiveScreenshotUrl;
    std::shared_ptr<platform::Texture> code = link.empty() ? nullptr : GetQRTexture(link);
    if (!link.empty() && !code) platform::log("Share: the link cannot be shown as a QR code");
    // Without a code the upload state decides: Pending shows the preparing panel and the spinner,
    // any other state the failed panel. A link that cannot be encoded counts as no code too.
    const bool waiting = !code && Session::ActiveScreenshotUpload == UploadState::Pending;
    if (preparing) preparing->setActive(waiting);
    if (loading) loading->setActive(waiting);
    if (failed) failed->setActive(!code && !waiting);
    if (auto* image = qrImage.get()) {
        // Code and picture share this image, so without a code the picture shown at the start is
        // hidden as well.
        image->gameObject().setActive(code != nullptr);
        if (code) ShowTexture(*image, code);
    }
    // Recorded even when no code was made; otherwise the next update would see a difference again
    // and repeat the encoding and its log line every frame.
    shownLink = link;
    shownUpload = Session::ActiveScreenshotUpload;
}

std::vector<platform::Color32> ShareScreen::encodeQR(std::string_view textForEncoding, int width,
                                                     int height) {
    return platform::qr::encode(textForEncoding, width, height);
}

std::shared_ptr<platform::Texture> ShareScreen::GetQRTexture(std::string_view text) {
    return QRTexture(text);
}

std::string ShareScreen::ScreenShotName(int width, int height) {
    return ScreenShotFileName(platform::Device::dataPath().string(), width, height, LocalTimeNow());
}

void ShareScreen::Save() {
    if (!Session::ActiveScreenshotTexture) {
        platform::log("Save Locally failed: there is no picture to save");
        return;
    }
    // The path carries the second of the press; encoding and writing run on a worker.
    const std::string path = ScreenShotName(static_cast<int>(Session::ActiveScreenshotSize.x),
                                            static_cast<int>(Session::ActiveScreenshotSize.y));
    startRoutine(saveRoutine(*Session::ActiveScreenshotTexture, path));
}

// Both parameters are taken by value: the routine outlives the call in Save, whose local path is
// gone by the time the worker finishes.
platform::Routine ShareScreen::saveRoutine(platform::Texture picture, std::string path) {
    // The worker's result is an error text, empty on success. The path is copied, not moved,
    // because the log lines and the notification need it afterwards.
    BackgroundWork<std::string> work([picture = std::move(picture), path] {
        std::vector<uint8_t> png = picture.encodePNG();
        if (png.empty()) return std::string("the picture cannot be encoded as PNG");
        std::error_code ec;
        // The error code keeps this call from throwing on a file system error; its value is not
        // read, and the write that follows decides the outcome.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        std::string error;
        return WriteFileReplacing(path, png, error) ? std::string() : error;
    });
    // The lambda may hold a reference because the work object lives in this routine's frame across
    // the wait.
    co_await platform::until([&work] { return work.ready(); });
    const std::string error = work.take();
    if (!error.empty()) {
        platform::log("Save Locally failed: " + path + ": " + error);
        co_return;
    }
    platform::log("Save Locally: " + path);
    if (notification) notification->setActive(true);
    const auto& manager = platform::LocalizationManager::instance();
    if (savedLocation) savedLocation->text = SavedLocationText(manager);
    if (savedFileName) savedFileName->text = SavedFileNameText(manager, path);
}

void ShareScreen::CloseNotification() {
    if (notification) notification->setActive(false);
}

void ShareScreen::Back() { Go("SFX_Back", Session::HasPlayedBefore ? Scenes::Avatar2 : Scenes::Avatar); }

}  // namespace Brightfield
