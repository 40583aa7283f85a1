// A page has one thread for the game: the hosting exports cannot start another.
#include "thread.h"

void* createNativeThread(Thread&)
{
    return nullptr;
}
