// The game's thread on Windows, from the C runtime so that its state is set
// up for the thread.
//   Implements: createNativeThread (thread.h).
//   Cannot: stop a thread; the handle is the caller's.
//   Depends on: _beginthreadex (process.h).
#include "thread.h"

#include <windows.h>
#include <process.h>

#include "win32.h"

namespace {

unsigned __stdcall threadEntry(void* argument)
{
    GameThreadScope scope;
    return static_cast<Thread*>(argument)->run();
}

}  // namespace

void* createNativeThread(Thread& thread)
{
    return reinterpret_cast<void*>(_beginthreadex(nullptr, 0, &threadEntry, &thread, 0, nullptr));
}
