// Reads a window's pixels off an X screen through Xlib (kept apart: Xlib's macros clash
// with other headers).
#include "x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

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

// A rectangle of the root window as a texture (rows bottom first).
std::shared_ptr<Texture> readArea(Display* dpy, Window root, int x, int y, int width, int height) {
    XImage* img = XGetImage(dpy, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
    if (!img) return nullptr;
    auto out = std::make_shared<Texture>(width, height);
    auto shift = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    int rs = shift(img->red_mask), gs = shift(img->green_mask), bs = shift(img->blue_mask);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            unsigned long p = XGetPixel(img, col, row);
            out->setPixel(col, height - 1 - row,
                          Color32{static_cast<uint8_t>((p & img->red_mask) >> rs),
                                  static_cast<uint8_t>((p & img->green_mask) >> gs),
                                  static_cast<uint8_t>((p & img->blue_mask) >> bs), 255});
        }
    XDestroyImage(img);
    return out;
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
        out = readArea(dpy, root, x, y, a.width, a.height);
    }
    XCloseDisplay(dpy);
    return out;
}

std::shared_ptr<Texture> grabScreen(const std::string& display) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return nullptr;
    Screen* screen = DefaultScreenOfDisplay(dpy);
    auto out = readArea(dpy, DefaultRootWindow(dpy), 0, 0, WidthOfScreen(screen), HeightOfScreen(screen));
    XCloseDisplay(dpy);
    return out;
}

std::optional<bool> cursorHiddenAt(const std::string& display, int x, int y) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return std::nullopt;
    std::optional<bool> hidden;
    int event = 0, error = 0;
    if (XFixesQueryExtension(dpy, &event, &error)) {
        XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, x, y);
        XSync(dpy, False);
        if (XFixesCursorImage* cursor = XFixesGetCursorImage(dpy)) {
            bool visible = false;
            for (int i = 0; i < cursor->width * cursor->height && !visible; ++i)
                visible = (cursor->pixels[i] >> 24) != 0;
            hidden = !visible;
            XFree(cursor);
        }
    }
    XCloseDisplay(dpy);
    return hidden;
}

bool pressChord(const std::string& display, const std::vector<std::string>& keys) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    std::vector<KeyCode> codes;
    for (const auto& name : keys) {
        KeySym sym = XStringToKeysym(name.c_str());
        KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
        if (!code) {
            XCloseDisplay(dpy);
            return false;
        }
        codes.push_back(code);
    }
    int event = 0, error = 0, major = 0, minor = 0;
    bool ok = XTestQueryExtension(dpy, &event, &error, &major, &minor);
    if (ok) {
        for (KeyCode c : codes) XTestFakeKeyEvent(dpy, c, True, 0);
        XSync(dpy, False);
        for (auto c = codes.rbegin(); c != codes.rend(); ++c) XTestFakeKeyEvent(dpy, *c, False, 0);
        XSync(dpy, False);
    }
    XCloseDisplay(dpy);
    return ok;
}

bool requestClose(const std::string& display, const char* title) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    Window w = findWindow(dpy, DefaultRootWindow(dpy), title);
    if (w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy, w, False, NoEventMask, &e);
        XSync(dpy, False);
    }
    XCloseDisplay(dpy);
    return w != 0;
}
