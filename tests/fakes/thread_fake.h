#pragma once

// Native stand-in for src/platform/win32/thread.cpp: a started Thread runs on a std::thread
// that the test joins through its handle.

#include <cstdint>

namespace fake_thread {

// Makes the next creations fail, as _beginthreadex can.
void failCreation(bool fail);
// Threads created so far.
int created();
// Waits for the thread behind a handle to end; returns its exit code.
std::uint32_t join(void* handle);

}  // namespace fake_thread
