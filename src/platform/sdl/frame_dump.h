#pragma once

// For the tests that read the picture back from the X server: with
// KOLO_PRESENT_DUMP naming a file, SIGUSR1 asks for the next presented frame
// to be written there (binary PPM), after which the program stops itself
// (SIGSTOP), so the window holds that frame until SIGCONT. Only the test copy
// of the program, kolo-frame-dump, has it (frame_dump.cpp); the shipped kolo
// links the empty pair (frame_dump_off.cpp).

class DIBSection;

// At the window's creation: reads the variable and takes the signal.
void armFrameDump();
// After each present: writes the frame and stops when asked.
void frameDumpAfterPresent(const DIBSection& dib);
