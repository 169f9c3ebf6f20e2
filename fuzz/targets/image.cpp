// A downloaded picture (a partner's face photo, a picture file): PNG or JPEG bytes decoded
// into a texture, which then takes the picture's size, or is left as it was.
#include "fuzz/fuzz_target.h"
#include "fuzz/support/environment.h"
#include "platform/io/texture.h"

BF_FUZZ_TARGET(image) {
    bf_fuzz::quietGameLog();
    platform::Texture texture(2, 3);
    const bool loaded = texture.loadImage({data, size});
    if (!loaded && (texture.width() != 2 || texture.height() != 3)) std::abort();
    if (texture.data().size() != size_t(texture.stride()) * size_t(texture.height())) std::abort();
    if (loaded) (void)texture.getPixel(texture.width() - 1, texture.height() - 1);
    return 0;
}
