// Writes the page's module of replay facts (replay_facts.js) from the game's
// own definitions: the replay file's extension, the platforms that record
// replays with their names, and the reasons the game refuses a file (the
// names the game returns to the page, with the game's Japanese texts). Run by
// node at build time; the page's scripts import the module.
//   Implements: the writer of replay_facts.js (main), a tool of the build.
//   Cannot: run in the page; it writes to standard output alone.
//   Depends on: replay.h, replay_platforms.h; node runs it.
#include <cstdio>
#include <string>

#include "replay.h"
#include "replay_platforms.h"

namespace {

// A JavaScript string literal of UTF-8 text.
std::string quoted(const char* text)
{
    std::string out = "'";
    for (const char* p = text; *p; ++p) {
        if (*p == '\'' || *p == '\\') out += '\\';
        out += *p;
    }
    return out + "'";
}

}  // namespace

int main()
{
    std::printf("// Made at build time from the game's code (replay_facts.cpp): do not edit.\n");
    std::printf("export const REPLAY_EXTENSION = %s;\n", quoted(REPLAY_EXTENSION).c_str());
    std::printf("// A replay's platform -> [Japanese, English] names of the build.\n");
    std::printf("export const PLATFORMS = {\n");
    for (const ReplayPlatform& platform : REPLAY_PLATFORMS) {
        std::printf("  %s: [%s, %s],\n", quoted(platform.id).c_str(), quoted(platform.japanese).c_str(),
                    quoted(platform.english).c_str());
    }
    std::printf("};\n");
    std::printf("// The game's reason for refusing a file -> its Japanese text.\n");
    std::printf("export const REFUSALS = {\n");
    // Every reason after NONE, up to the first the game has no name for.
    for (int i = static_cast<int>(ReplayError::NONE) + 1; std::string(replayErrorName(ReplayError(i))) != "?"; ++i) {
        const ReplayError error = ReplayError(i);
        std::printf("  %s: %s,\n", quoted(replayErrorName(error)).c_str(), quoted(replayErrorText(error)).c_str());
    }
    std::printf("};\n");
    return 0;
}
