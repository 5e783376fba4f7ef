#include "platform/sdl/SdlDesktop.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11) && __has_include(<X11/Xlib.h>)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#define MOK_CHECK_X11 1
#endif

namespace sdl {

#ifdef MOK_CHECK_X11
namespace {

struct Xlib {
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XGetWindowProperty) getProperty = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XSetErrorHandler) setErrorHandler = nullptr;
};

int IgnoreError(::Display*, XErrorEvent*) { return 0; }

// The window that `of` names in its property `check`, or 0.
::Window CheckWindow(const Xlib& x, ::Display* d, ::Window of, Atom check) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window named = 0;
    if (x.getProperty(d, of, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        if (type == XA_WINDOW && format == 32 && count == 1) named = *reinterpret_cast<::Window*>(data);
    }
    if (data != nullptr) x.free(data);
    return named;
}

}  // namespace
#endif

bool WindowManagerRunning(SDL_Window* window) {
#ifdef MOK_CHECK_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return true;
    Xlib x;
    x.internAtom = reinterpret_cast<decltype(x.internAtom)>(dlsym(lib, "XInternAtom"));
    x.getProperty = reinterpret_cast<decltype(x.getProperty)>(dlsym(lib, "XGetWindowProperty"));
    x.free = reinterpret_cast<decltype(x.free)>(dlsym(lib, "XFree"));
    x.sync = reinterpret_cast<decltype(x.sync)>(dlsym(lib, "XSync"));
    x.setErrorHandler = reinterpret_cast<decltype(x.setErrorHandler)>(dlsym(lib, "XSetErrorHandler"));
    bool running = true;
    if (x.internAtom && x.getProperty && x.free && x.sync && x.setErrorHandler) {
        ::Display* d = info.info.x11.display;
        const Atom check = x.internAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        // A window manager that has gone leaves its property behind on the
        // root; the check window itself is gone then, which is an X error.
        x.sync(d, False);
        auto previous = x.setErrorHandler(IgnoreError);
        const ::Window named = CheckWindow(x, d, DefaultRootWindow(d), check);
        running = named != 0 && CheckWindow(x, d, named, check) == named;
        x.sync(d, False);
        x.setErrorHandler(previous);
    }
    dlclose(lib);
    return running;
#else
    (void)window;
    return true;
#endif
}

}  // namespace sdl
