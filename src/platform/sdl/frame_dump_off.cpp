// The shipped program writes no frames: the frame dump is the test copy's
// (frame_dump.h).
#include "frame_dump.h"

void armFrameDump() {}

void frameDumpAfterPresent(const DIBSection&) {}
