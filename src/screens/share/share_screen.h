#pragma once
// The share screen: the captured avatar picture, the QR code of its public link for a phone
// to scan, and saving the picture as a PNG file in the persistent data folder.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/color.h"
#include "platform/core/routine.h"
#include "platform/io/texture.h"
#include "platform/ui/widgets.h"
#include "screens/common/base_screen.h"

namespace Brightfield {

class ShareScreen : public BaseScreen {
public:
    void Open();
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
    platform::Ref<platform::Text> savedLocation;
    platform::Ref<platform::GameObject> notification;

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;

private:
    // "{data folder}/screen_{w}x{h}_{yyyy-MM-dd_HH-mm-ss}.png" at the current local time.
    static std::string ScreenShotName(int width, int height);
    // Encodes and writes the picture on a worker, then logs and shows the notice.
    platform::Routine saveRoutine(platform::Texture picture, std::string path);
};

}  // namespace Brightfield
