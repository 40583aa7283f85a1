// The null platform's settings and record (null_platform.h).
//   Implements: the one NullPlatform and its reset.
//   Cannot: anything else.
//   Depends on: audio.cpp's resetNullSound.
#include "null_platform.h"

NullPlatform g_nullPlatform;

void resetNullPlatform()
{
    g_nullPlatform = NullPlatform();
    resetNullSound();
}
