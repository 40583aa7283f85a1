// The replays folder as plain files (Linux, and the native tests). A replay is
// written beside its final name and renamed into place, so a full disk never
// leaves half a file under a replay's name.
//   Implements: the replays folder as plain files (replay_files.h).
//   Cannot: keep replays when the data folder cannot be made.
//   Depends on: POSIX files and folders.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <glog/logging.h>

#include "replay_files.h"
#include "util.h"

namespace {

// The folder with '/' for every '\' of the suffix, without the trailing one.
bool replayFolder(std::string& folder)
{
    if (!appDataPath(REPLAY_FOLDER_SUFFIX, folder)) {
        return false;
    }
    std::replace(folder.begin(), folder.end(), '\\', '/');
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return true;
}

bool makeFolders(const std::string& path)
{
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (mkdir(path.substr(0, i).c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return true;
}

bool endsWith(const std::string& text, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

}  // namespace

bool storeReplay(std::int64_t id, std::int64_t score, const std::vector<std::uint8_t>& bytes)
{
    const std::vector<std::string> keep = keptReplayNames(id, score);
    const std::string name = replayName(id, score);
    std::string folder;
    if (!replayFolder(folder)) {
        LOG(ERROR) << "リプレイフォルダの場所を決められません";
        return false;
    }
    if (!makeFolders(folder)) {
        LOG(ERROR) << "リプレイフォルダを作れません: " << folder << ": " << std::strerror(errno);
        return false;
    }
    const std::string path = folder + "/" + name;
    const std::string partial = path + ".part";
    if (!writeFile(partial, bytes) || std::rename(partial.c_str(), path.c_str()) != 0) {
        LOG(ERROR) << "リプレイを書き込めません: " << path << ": " << std::strerror(errno);
        std::remove(partial.c_str());
        return false;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        LOG(ERROR) << "リプレイフォルダを読めません: " << folder << ": " << std::strerror(errno);
        return true;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string file = entry->d_name;
        if (endsWith(file, REPLAY_EXTENSION) && std::find(keep.begin(), keep.end(), file) == keep.end() &&
            std::remove((folder + "/" + file).c_str()) != 0) {
            LOG(ERROR) << "古いリプレイを消せません: " << file << ": " << std::strerror(errno);
        }
    }
    closedir(dir);
    return true;
}
