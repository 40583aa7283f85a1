// Reading a whole file by its path (Linux, the browser's file system, the
// native tests).
//   Implements: readWholeFile (replay_files.h).
//   Cannot: read from anything but a regular file.
//   Depends on: POSIX stat, the C library's files.
#include <sys/stat.h>

#include <cstdio>

#include "replay_files.h"

bool readWholeFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes, bool& tooLarge)
{
    tooLarge = false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    struct stat info;
    bool ok = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    if (ok && static_cast<std::uint64_t>(info.st_size) > limit) {
        tooLarge = true;
        ok = false;
    }
    if (ok) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return ok;
}
