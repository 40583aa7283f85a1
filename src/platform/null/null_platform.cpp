// The null platform's settings and record (null_platform.h).
//   Implements: the one NullPlatform and its reset.
//   Cannot: -
//   Depends on: the C++ standard library.
#include "null_platform.h"

NullPlatform g_nullPlatform;

void resetNullPlatform()
{
    g_nullPlatform = NullPlatform();
    resetNullSound();
}
