#pragma once
// The share screen: the captured avatar picture, the QR code of its public link for a phone
// to scan, and saving the picture as a PNG file in the persistent data folder. The code is
// only ever this visit's: while the picture's upload is on its way the screen says it is being
// prepared and shows the code once the link arrives; after a failed upload it says so and
// offers to upload again.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/session.h"
#include "platform/base/color.h"
#include "platform/core/routine.h"
#include "platform/io/texture.h"
#include "platform/ui/widgets.h"
#include "screens/common/base_screen.h"

namespace Brightfield {

class ShareScreen : public BaseScreen {
public:
    void Open();
    void Retry();
    void Save();
    void CloseNotification();
    void Back();

    // A new, applied 256 by 256 texture holding the QR code of `text`; nullptr when the text
    // cannot be encoded (the empty text included).
    static std::shared_ptr<platform::Texture> GetQRTexture(std::string_view text);
    // The encoder's pixels (bottom row first) for the text at that size; empty when none.
    static std::vector<platform::Color32> encodeQR(std::string_view textForEncoding, int width, int height);

    platform::Ref<platform::GameObject> itemTemplate;
    platform::Ref<platform::GameObject> itemContainer;
    platform::Ref<platform::RawImage> qrImage;
    platform::Ref<platform::GameObject> loading;
    platform::Ref<platform::Text> savedLocation;  // "Saved on this tablet"
    platform::Ref<platform::Text> savedFileName;  // the file's name, in small text below
    platform::Ref<platform::GameObject> notification;
    platform::Ref<platform::GameObject> preparing;  // "being prepared", with the spinner
    platform::Ref<platform::GameObject> failed;     // "could not be prepared" and the retry button

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;
    void OnUpdate() override;

private:
    // Once the code was asked for: the code of the visit's link, else where its upload stands.
    void showCode();

    bool codeAsked = false;
    std::string shownLink;  // what showCode last showed: the link, or the upload's state
    UploadState shownUpload = UploadState::None;
    // "{data folder}/screen_{w}x{h}_{yyyy-MM-dd_HH-mm-ss}.png" at the current local time.
    static std::string ScreenShotName(int width, int height);
    // Encodes and writes the picture on a worker, then logs and shows the notice.
    platform::Routine saveRoutine(platform::Texture picture, std::string path);
};

}  // namespace Brightfield
