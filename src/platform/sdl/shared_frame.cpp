// The framebuffer in memory shared with the X server (MIT-SHM), put on the
// window without a copy.
//   Implements: SharedFrame (shared_frame.h).
//   Cannot: work on a server without MIT-SHM or without X (Wayland): dib_section.cpp
//   falls back to plain memory.
//   Depends on: Xlib, Xext (XShm), SDL2's window manager info.
#include "shared_frame.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <glog/logging.h>

#include "window_manager.h"

SharedFrame* g_pSharedFrame = nullptr;

struct SharedFrame::X {
    Display* display = nullptr;
    ::Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment = {};
    int completion = 0;  // the ShmCompletion event's type
    bool attached = false;
};

namespace {

// Whether the server refused the segment: X reports it asynchronously, to a
// process-wide handler, so the attach is made with this one in place and
// waited for.
bool s_refused = false;

int noteRefusal(Display*, XErrorEvent*)
{
    s_refused = true;
    return 0;
}

bool attach(Display* display, XShmSegmentInfo& segment)
{
    s_refused = false;
    XErrorHandler previous = XSetErrorHandler(noteRefusal);
    XShmAttach(display, &segment);
    XSync(display, False);
    XSetErrorHandler(previous);
    return !s_refused;
}

// The game's layout: 32 bits a pixel in the machine's byte order, red, green
// and blue from the high byte down, rows without padding.
bool gameLayout(const XImage& image, int width)
{
    const int order = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
    return image.bits_per_pixel == 32 && image.byte_order == order && image.bytes_per_line == width * 4 &&
           image.red_mask == 0xff0000 && image.green_mask == 0xff00 && image.blue_mask == 0xff;
}

}  // namespace

bool SharedFrame::create(SDL_Window* window, int width, int height)
{
    destroy();
    Display* display = nullptr;
    unsigned long xWindow = 0;
    if (!x11Window(window, display, xWindow)) {
        return false;
    }
    if (!XShmQueryExtension(display)) {
        LOG(INFO) << "SDL: the X server has no MIT-SHM";
        return false;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xWindow, &attributes)) {
        return false;
    }
    m_x = new X();
    X& x = *m_x;
    x.display = display;
    x.window = xWindow;
    x.image = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap,
                              nullptr, &x.segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!x.image || !gameLayout(*x.image, width)) {
        LOG(INFO) << "SDL: the window's visual is not the frame's layout";
        destroy();
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(x.image->bytes_per_line) * static_cast<std::size_t>(height);
    x.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (x.segment.shmid < 0) {
        PLOG(WARNING) << "SDL: shmget";
        destroy();
        return false;
    }
    void* memory = shmat(x.segment.shmid, nullptr, 0);
    // Gone once both sides have detached, however the program ends.
    shmctl(x.segment.shmid, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void*>(-1)) {
        PLOG(WARNING) << "SDL: shmat";
        x.segment.shmid = -1;
        destroy();
        return false;
    }
    x.segment.shmaddr = static_cast<char*>(memory);
    x.segment.readOnly = True;
    x.image->data = x.segment.shmaddr;
    // A server on another machine cannot see the segment.
    if (!attach(display, x.segment)) {
        LOG(INFO) << "SDL: the X server cannot attach shared memory";
        destroy();
        return false;
    }
    x.attached = true;
    x.gc = XCreateGC(display, x.window, 0, nullptr);
    x.completion = XShmGetEventBase(display) + ShmCompletion;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    m_pixels = reinterpret_cast<std::uint32_t*>(x.segment.shmaddr);
    m_reading = false;
    return true;
}

void SharedFrame::destroy()
{
    if (!m_x) {
        return;
    }
    X& x = *m_x;
    if (x.attached) {
        // The server lets go of the segment before it goes.
        XShmDetach(x.display, &x.segment);
        XSync(x.display, False);
        SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    }
    if (x.gc) {
        XFreeGC(x.display, x.gc);
    }
    if (x.segment.shmaddr) {
        shmdt(x.segment.shmaddr);
    }
    if (x.image) {
        x.image->data = nullptr;
        XDestroyImage(x.image);
    }
    delete m_x;
    m_x = nullptr;
    m_pixels = nullptr;
    m_reading = false;
}

void SharedFrame::put(int left, int top)
{
    X& x = *m_x;
    waitRead();
    m_putSerial = NextRequest(x.display);
    XShmPutImage(x.display, x.window, x.gc, x.image, 0, 0, left, top, static_cast<unsigned>(x.image->width),
                 static_cast<unsigned>(x.image->height), True);
    XFlush(x.display);
    m_reading = true;
}

bool SharedFrame::takeRead()
{
    if (!m_reading) {
        return false;
    }
    // One look: Xlib reads what has come (the word, and whatever input came
    // with it) and then once more to find nothing; a second look would read
    // twice more.
    X& x = *m_x;
    XEvent event;
    if (!XCheckTypedEvent(x.display, x.completion, &event)) {
        return false;
    }
    noteRead(event.xany.serial);
    return !m_reading && XQLength(x.display) == 0;
}

void SharedFrame::onEvent(const SDL_SysWMmsg& message)
{
    if (m_reading && message.subsystem == SDL_SYSWM_X11 && message.msg.x11.event.type == m_x->completion) {
        noteRead(message.msg.x11.event.xany.serial);
    }
}

void SharedFrame::noteRead(unsigned long serial)
{
    // An earlier frame's word, when a wait had to ask the server itself, is
    // not this frame's.
    if (static_cast<long>(serial - m_putSerial) >= 0) {
        m_reading = false;
    }
}

void SharedFrame::waitRead()
{
    if (!m_reading) {
        return;
    }
    // A round trip: once the server has answered, it has done the put.
    XSync(m_x->display, False);
    m_reading = false;
}
