// The whole font arrives after the title shows (index.html fetches
// glyphs.bin): the page copies it into space the game gives it, and the game
// opens it in place of its own archive at the start of the next frame. The
// waves keep pointing into the program's own archive, which stays.
//   Implements: the whole font taken in after the title (web.h).
//   Cannot: open the font before it has arrived: the title's own glyphs serve.
//   Depends on: the archive (archive.h), emscripten.
#include <emscripten/emscripten.h>
#include <glog/logging.h>

#include <cstdint>
#include <cstring>

#include "archive.h"
#include "little_endian.h"
#include "web.h"

namespace {

std::uint8_t* g_arrived = nullptr;
std::uint32_t g_arrivedSize = 0;


// What the archive's reader would refuse with an exception, which the page
// cannot catch: a file cut short or not an archive at all.
bool looksWhole(const std::uint8_t* p, std::uint32_t size)
{
    return size >= cdbpp::CDBPP_HEADER_SIZE && le::get32(p) == cdbpp::CDBPP_CHUNK_ID &&
           le::get32(p + 12) == cdbpp::CDBPP_BYTE_ORDER_MARK && le::get32(p + 4) == size;
}

}  // namespace

extern "C" {

// Space for an archive of size bytes; the archive's reader takes it over.
EMSCRIPTEN_KEEPALIVE std::uint8_t* kolo_web_archive_space(int size)
{
    return size > 0 ? new std::uint8_t[static_cast<std::size_t>(size)] : nullptr;
}

// The space filled; 0 when it holds no whole archive (and is given back).
EMSCRIPTEN_KEEPALIVE int kolo_web_archive_arrived(std::uint8_t* space, int size)
{
    if (!space || !looksWhole(space, static_cast<std::uint32_t>(size))) {
        LOG(ERROR) << "the font that came is no whole archive (" << size << " bytes)";
        delete[] space;
        return 0;
    }
    delete[] g_arrived;
    g_arrived = space;
    g_arrivedSize = static_cast<std::uint32_t>(size);
    return 1;
}

}  // extern "C"

void openArrivedArchive()
{
    if (!g_arrived || !g_pArchive) {
        return;
    }
    // The archive before was the program's own, which is not the reader's to free.
    g_pArchive->open(g_arrived, g_arrivedSize, true);
    LOG(INFO) << "the whole font is here: " << g_pArchive->count << " records";
    g_arrived = nullptr;
}
