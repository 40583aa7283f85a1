// A page has one thread for the game: the hosting exports cannot start another.
//   Implements: createNativeThread (thread.h).
//   Cannot: start a thread: it always fails.
//   Depends on: the core alone.
#include "thread.h"

void* createNativeThread(Thread&)
{
    return nullptr;
}
