/*
 * Compiles the archive reader's template once and defines its global pointer.
 */
#include "archive.h"

namespace cdbpp {
template class cdbpp_base<murmurhash2>;
}

Archive* g_pArchive = nullptr;
