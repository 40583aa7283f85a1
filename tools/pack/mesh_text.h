#pragma once

#include <istream>
#include <string>
#include <vector>

#include "image.h"

namespace pack {

// Reads the team's mesh text ("mesh <key>", "v x y ...", "s a b ...", "end";
// '#' starts a comment line) and turns each mesh into a format-1 mesh record:
// a 32-byte header, the (x, y) float pairs, then the u32 segment indices.
// Throws PackError naming source:line on malformed input.
std::vector<PackRecord> parseMeshText(std::istream& in, const std::string& source);
std::vector<PackRecord> readMeshFile(const std::string& path);

}  // namespace pack
