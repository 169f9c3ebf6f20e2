// Reads a window's pixels off an X screen through Xlib (kept apart: Xlib's macros clash
// with other headers).
#include "x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

using platform::Color32;
using platform::Texture;

namespace {

Window findWindow(Display* dpy, Window w, const char* title) {
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
        bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) found = findWindow(dpy, children[i], title);
        if (children) XFree(children);
    }
    return found;
}

}  // namespace

std::shared_ptr<Texture> grabWindow(const std::string& display, const char* title) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return nullptr;
    std::shared_ptr<Texture> out;
    Window root = DefaultRootWindow(dpy);
    Window w = findWindow(dpy, root, title);
    XWindowAttributes a{};
    int x = 0, y = 0;
    Window child;
    if (w && XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable &&
        XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child)) {
        if (XImage* img = XGetImage(dpy, root, x, y, static_cast<unsigned>(a.width),
                                    static_cast<unsigned>(a.height), AllPlanes, ZPixmap)) {
            out = std::make_shared<Texture>(a.width, a.height);
            auto shift = [](unsigned long mask) {
                int s = 0;
                while (mask && !(mask & 1)) {
                    mask >>= 1;
                    ++s;
                }
                return s;
            };
            int rs = shift(img->red_mask), gs = shift(img->green_mask), bs = shift(img->blue_mask);
            for (int row = 0; row < a.height; ++row)
                for (int col = 0; col < a.width; ++col) {
                    unsigned long p = XGetPixel(img, col, row);
                    out->setPixel(col, a.height - 1 - row,
                                  Color32{static_cast<uint8_t>((p & img->red_mask) >> rs),
                                          static_cast<uint8_t>((p & img->green_mask) >> gs),
                                          static_cast<uint8_t>((p & img->blue_mask) >> bs), 255});
                }
            XDestroyImage(img);
        }
    }
    XCloseDisplay(dpy);
    return out;
}
