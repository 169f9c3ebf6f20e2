// The hub's check of an uploaded picture: a sound PNG or JPEG that decodes completely within
// the pixel budget, or a refusal.
#include "fuzz/fuzz_target.h"
#include "hub/images/picture.h"

BF_FUZZ_TARGET(hub_picture) {
    auto info = brightfield::hub::inspectPicture(bf_fuzz::text(data, size));
    if (info && (info->width < 1 || info->height < 1)) std::abort();
    return 0;
}
