// Paths are UTF-8 bytes already here. The size check matches the Win32
// conversion, whose UTF-16 form is never longer than the UTF-8 one.
#include <cstring>

#include "sqlite3_connector.h"

bool ansiPathToUtf8(const char* ansi, char* out, std::size_t outSize)
{
    const std::size_t size = std::strlen(ansi) + 1;
    if (size > outSize || size > DB_PATH_CAPACITY) return false;
    std::memcpy(out, ansi, size);
    return true;
}
