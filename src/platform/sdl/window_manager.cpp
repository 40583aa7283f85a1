// What the window needs of X itself: its window id, and whether a window
// manager runs.
//   Implements: x11Window, withoutWindowManager (window_manager.h).
//   Cannot: answer on a display that is not X: then there is no manager to ask.
//   Depends on: SDL2's window manager info, Xlib.
#include "window_manager.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

bool x11Window(SDL_Window* window, Display*& display, unsigned long& id)
{
    SDL_SysWMinfo wm;
    SDL_zero(wm);
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    display = wm.info.x11.display;
    id = wm.info.x11.window;
    return true;
}

// A window manager announces itself with _NET_SUPPORTING_WM_CHECK on the root
// window.
bool withoutWindowManager(SDL_Window* window)
{
    Display* display = nullptr;
    unsigned long id = 0;
    if (!x11Window(window, display, id)) {
        return false;
    }
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) {
        return true;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long rest = 0;
    unsigned char* value = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &rest, &value);
    if (value) {
        XFree(value);
    }
    return status != Success || count == 0;
}
