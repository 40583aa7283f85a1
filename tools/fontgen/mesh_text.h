#pragma once
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "geometry.h"

// The team's mesh text format: "mesh <key>", "v x y ...", "s i j ...", "end".
constexpr const char* kGlyphKeyPrefix = "KST32B.TXT_";

std::string glyphKey(char16_t code);
void writeMeshText(std::ostream& out, const std::vector<std::string>& comments,
                   const std::vector<GlyphMesh>& glyphs);
// Reads the glyph meshes of a mesh text file; other meshes are ignored.
bool readMeshText(const std::string& path, std::map<char16_t, GlyphMesh>& glyphs, std::string& error);
