// The test copy's frame dump (frame_dump.h).
//   Implements: armFrameDump, frameDumpAfterPresent (frame_dump.h).
//   Cannot: be in the shipped program.
//   Depends on: POSIX signals, SDL2 (the environment), shared_frame.h.
#include "frame_dump.h"

#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <SDL.h>

#include "dib_section.h"
#include "shared_frame.h"

namespace {

const char* s_dumpPath = nullptr;
volatile sig_atomic_t s_dumpAsked = 0;

void askDump(int)
{
    s_dumpAsked = 1;
}

void dumpFrame(const DIBSection& dib)
{
    const std::string partial = std::string(s_dumpPath) + ".part";
    if (std::FILE* file = std::fopen(partial.c_str(), "wb")) {
        std::fprintf(file, "P6\n%u %u\n255\n", dib.m_width, dib.m_height);
        for (std::uint32_t i = 0; i < dib.m_width * dib.m_height; ++i) {
            const std::uint32_t c = dib.m_pixels[i];
            std::fputc(static_cast<int>((c >> 16) & 0xff), file);
            std::fputc(static_cast<int>((c >> 8) & 0xff), file);
            std::fputc(static_cast<int>(c & 0xff), file);
        }
        if (g_pSharedFrame) {
            // The window is to hold the frame while the program is stopped.
            g_pSharedFrame->waitRead();
        }
        if (std::fclose(file) == 0) {
            std::rename(partial.c_str(), s_dumpPath);
        }
    }
    raise(SIGSTOP);
}

}  // namespace

void armFrameDump()
{
    s_dumpPath = SDL_getenv("KOLO_PRESENT_DUMP");
    if (s_dumpPath && *s_dumpPath) {
        signal(SIGUSR1, askDump);
    }
}

void frameDumpAfterPresent(const DIBSection& dib)
{
    if (s_dumpAsked) {
        s_dumpAsked = 0;
        dumpFrame(dib);
    }
}
