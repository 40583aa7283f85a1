// The Windows C runtime's rand() and srand(): the same constants, one state per
// thread and no lock (glibc's rand locks on every call, which the line jitter
// would pay twice a vertex). Windows links it too, in place of the runtime's
// own, whose state cannot be read: a replay starts from it.
#include "util.h"

namespace {
thread_local unsigned g_crtState = 1;
}  // namespace

int crtRand()
{
    g_crtState = g_crtState * CRT_MULTIPLIER + CRT_INCREMENT;
    return static_cast<int>((g_crtState >> 16) & 0x7fffu);
}

void crtSeed(unsigned seed)
{
    g_crtState = seed;
}

unsigned crtState()
{
    return g_crtState;
}
