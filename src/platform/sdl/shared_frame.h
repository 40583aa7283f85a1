#pragma once

#include <cstdint>

struct SDL_SysWMmsg;
struct SDL_Window;

// The framebuffer in memory the X server shares (MIT-SHM), put on the window
// without waiting for the server: the server says with an event when it has
// read the frame, and the game waits for that only before drawing the next
// frame into the same memory, which is almost always long past. SDL's own
// window surface waits for a reply after every frame instead.
class SharedFrame {
public:
    SharedFrame() = default;
    SharedFrame(const SharedFrame&) = delete;
    SharedFrame& operator=(const SharedFrame&) = delete;
    ~SharedFrame() { destroy(); }

    // Shares width x height pixels in the game's layout (0x00RRGGBB, rows
    // top-down) with the window's X server. False, holding nothing, where
    // that cannot be had: not X11, no MIT-SHM, a server on another machine,
    // a visual of another layout.
    bool create(SDL_Window* window, int width, int height);
    void destroy();

    std::uint32_t* pixels() const { return m_pixels; }
    // The whole frame onto the window at (x, y).
    void put(int x, int y);
    // Takes the server's word that it has read the frame put, if it has come,
    // past SDL: true when it has and nothing else has come with it.
    bool takeRead();
    // Every X event SDL hands out reaches here (SDL_SYSWMEVENT): the
    // server's word that it has read the frame, when SDL read it first.
    void onEvent(const SDL_SysWMmsg& message);
    // Returns once the server has read the last frame put.
    void waitRead();

private:
    // The server's word, with the number of the last request it had done.
    void noteRead(unsigned long serial);

    struct X;
    X* m_x = nullptr;
    std::uint32_t* m_pixels = nullptr;
    unsigned long m_putSerial = 0;  // the request that put the frame
    bool m_reading = false;         // the server may still be reading it
};

// The window's shared frame while the game draws into one; else null.
extern SharedFrame* g_pSharedFrame;
