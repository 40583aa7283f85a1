#pragma once

// Shared by the bench binary's entry (bench_main.cpp) and the frame scenes
// (scene_bench.cpp).

#include <cstdint>
#include <cstdio>

// operator new calls since the program started.
std::uint64_t heapAllocations();

// Ends the frame scenes: releases their world and prints their table (median
// update and draw per frame, their sum against the clearing baseline,
// allocations per frame); prints nothing when no scene ran.
void finishFrameScenes(std::FILE* out);
