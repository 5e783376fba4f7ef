/*
 * Talks to the X server over the connection SDL already holds, to look for a live window manager
 * and to rewrite a window's title. Both functions first get the display and window id from SDL,
 * then load the Xlib calls into a short-lived table and go on only if every one was found. Where
 * the window is not on X11 or Xlib cannot be used, the check answers true and the title stays as
 * it is.
 */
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

// The few Xlib calls needed, from the library SDL itself loaded.
struct Xlib {
    Xlib() {
        // dlopen counts its users, so the dlclose in the destructor gives back only this reference
        // and SDL's own use of the library goes on.
        lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) return;
        internAtom = reinterpret_cast<decltype(internAtom)>(dlsym(lib, "XInternAtom"));
        getProperty = reinterpret_cast<decltype(getProperty)>(dlsym(lib, "XGetWindowProperty"));
        changeProperty = reinterpret_cast<decltype(changeProperty)>(dlsym(lib, "XChangeProperty"));
        free = reinterpret_cast<decltype(free)>(dlsym(lib, "XFree"));
        sync = reinterpret_cast<decltype(sync)>(dlsym(lib, "XSync"));
        flush = reinterpret_cast<decltype(flush)>(dlsym(lib, "XFlush"));
        setErrorHandler = reinterpret_cast<decltype(setErrorHandler)>(dlsym(lib, "XSetErrorHandler"));
    }
    ~Xlib() {
        if (lib != nullptr) dlclose(lib);
    }
    Xlib(const Xlib&) = delete;
    Xlib& operator=(const Xlib&) = delete;
    // One missing symbol rules out the whole table, so callers test once; a failed dlopen leaves
    // the pointers null and fails here too.
    bool Loaded() const {
        return internAtom && getProperty && changeProperty && free && sync && flush && setErrorHandler;
    }

    void* lib = nullptr;
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XGetWindowProperty) getProperty = nullptr;
    decltype(&XChangeProperty) changeProperty = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XFlush) flush = nullptr;
    decltype(&XSetErrorHandler) setErrorHandler = nullptr;
};

// The window's X display and id, when it is on X11.
bool X11Window(SDL_Window* window, ::Display*& display, ::Window& id) {
    SDL_SysWMinfo info;
    // SDL reads the version to learn which struct layout the caller was built with, so it is set
    // before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    id = info.info.x11.window;
    return true;
}

// Xlib's default handler ends the process on an error; with this one the failed request just
// returns.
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
        // Xlib hands over format 32 items as longs, the size of a ::Window, so the cast reads one
        // whole item on 64-bit systems too.
        if (type == XA_WINDOW && format == 32 && count == 1) named = *reinterpret_cast<::Window*>(data);
    }
    if (data != nullptr) x.free(data);
    return named;
}

}  // namespace
#endif

bool WindowManagerRunning(SDL_Window* window) {
#ifdef MOK_CHECK_X11
    ::Display* d = nullptr;
    ::Window id = 0;
    if (!X11Window(window, d, id)) return true;
    Xlib x;
    if (!x.Loaded()) return true;
    const Atom check = x.internAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    // A window manager that has gone leaves its property behind on the
    // root; the check window itself is gone then, which is an X error.
    x.sync(d, False);
    // The handler belongs to the whole process, so it is swapped only around the two reads. The
    // syncs on either side deliver errors of earlier requests to the old handler and those of the
    // reads to this one.
    auto previous = x.setErrorHandler(IgnoreError);
    const ::Window named = CheckWindow(x, d, DefaultRootWindow(d), check);
    // If the root names window 7, window 7 must name 7 as well. A window that is gone, or a new
    // one under the same id without the property, gives 0.
    const bool running = named != 0 && CheckWindow(x, d, named, check) == named;
    x.sync(d, False);
    x.setErrorHandler(previous);
    return running;
#else
    (void)window;
    return true;
#endif
}

void SetOldStyleTitle(SDL_Window* window, const std::string& title) {
#ifdef MOK_CHECK_X11
    ::Display* d = nullptr;
    ::Window id = 0;
    if (!X11Window(window, d, id)) return;
    Xlib x;
    if (!x.Loaded()) return;
    const Atom utf8 = x.internAtom(d, "UTF8_STRING", False);
    // With format 8 the length counts bytes, not characters. A title set through SDL later
    // replaces this one.
    x.changeProperty(d, id, XA_WM_NAME, utf8, 8, PropModeReplace,
                     reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    x.flush(d);
#else
    (void)window;
    (void)title;
#endif
}

}  // namespace sdl
