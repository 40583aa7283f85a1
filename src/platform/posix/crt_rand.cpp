// The Windows C runtime's rand() and srand(): the same constants, one state per
// thread and no lock (glibc's rand locks on every call, which the line jitter
// would pay twice a vertex). Windows links it too, in place of the runtime's
// own, whose state cannot be read: a replay starts from it.
//   Implements: crtSeed (util.h; the draws are inline there).
//   Cannot: share a sequence between threads: one per thread.
//   Depends on: the core alone.
#include "util.h"

void crtSeed(unsigned seed)
{
    g_crtState = seed;
}
