// The shipped program writes no frames: the frame dump is the test copy's
// (frame_dump.h).
//   Implements: armFrameDump, frameDumpAfterPresent as nothing.
//   Cannot: write a frame.
//   Depends on: the core alone.
#include "frame_dump.h"

void armFrameDump() {}

void frameDumpAfterPresent(const DIBSection&) {}
