#pragma once

#include "cube.h"

// The floor point under the cursor, through the inverse of the renderer's
// view and projection; each coordinate within -1000 .. 1000.
FieldVec getMouseFieldPos();
