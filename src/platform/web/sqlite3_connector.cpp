#include <cstring>

#include "sqlite3_connector.h"

// Paths in the page's file system are UTF-8 already; the size limit is the
// one of the Windows conversion.
bool ansiPathToUtf8(const char* ansi, char* out, std::size_t outSize)
{
    const std::size_t size = std::strlen(ansi) + 1;
    if (size > outSize || size > DB_PATH_CAPACITY) {
        return false;
    }
    std::memcpy(out, ansi, size);
    return true;
}
