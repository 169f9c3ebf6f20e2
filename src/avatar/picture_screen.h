#pragma once
// The camera picture screen. This build passes through without a photo: SelectMask goes on
// to the hair screen, Back to the sport screen.
#include "frame/base_screen.h"

namespace Brightfield {

class PictureScreen : public BaseScreen {
public:
    void SelectMask();
    void Back();

protected:
    void declare(platform::Fields& f) override;
};

}  // namespace Brightfield
