#pragma once
#include "bitmap.h"

// Thins ink to an 8-connected, one-pixel-wide centre line by peeling
// simple border pixels from the four sides in turn, so the topology
// (strokes, loops, crossings) survives; line ends are kept.
void thinToSkeleton(Bitmap& image);
