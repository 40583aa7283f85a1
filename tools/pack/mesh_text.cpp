/*
 * Turns mesh text into binary records ready for the archive. parseMeshText splits each line into
 * words, collects numbers in one Mesh between "mesh" and "end", and at "end" checks the indices
 * and has toRecord serialize them. Any malformed line throws, so a caller gets all the meshes of a
 * source or none.
 */
#include "mesh_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace pack {

namespace {

constexpr std::uint32_t kHeaderSize = 32;

struct Mesh {
    std::string key;
    std::vector<float> coords;  // x y pairs
    // Vertex numbers counted from 0, two per segment.
    std::vector<std::uint32_t> indices;
};

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The whole word must be a number, so "1.5x" fails on the end check. "inf" and "nan" do parse, and
// isfinite turns them away.
bool parseFloat(const std::string& w, float& out)
{
    double d = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), d);
    if (ec != std::errc() || end != w.data() + w.size()) return false;
    out = static_cast<float>(d);
    return std::isfinite(out);
}

// Parsing as unsigned rejects "-1", and 4294967296 fails as out of range.
bool parseIndex(const std::string& w, std::uint32_t& out)
{
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    return ec == std::errc() && end == w.data() + w.size();
}

PackRecord toRecord(const Mesh& mesh)
{
    const std::uint32_t vertexCount = static_cast<std::uint32_t>(mesh.coords.size() / 2);
    const std::uint32_t indexCount = static_cast<std::uint32_t>(mesh.indices.size());
    // Indices follow the 8-byte vertices. With 3 vertices and 4 indices they start at 32 + 24 =
    // 56, and the record is 56 + 16 = 72 bytes long. The eight fields written below fill the
    // 32-byte header exactly.
    const std::uint32_t indexOffset = kHeaderSize + 8 * vertexCount;
    PackRecord r{mesh.key, {}};
    r.value.reserve(indexOffset + 4 * indexCount);
    for (std::uint32_t field :
         {indexOffset + 4 * indexCount, 1u, vertexCount, kHeaderSize, 1u, indexCount, indexOffset, 0u})
        putU32(r.value, field);
    for (float c : mesh.coords) {
        std::uint32_t bits;
        std::memcpy(&bits, &c, 4);
        putU32(r.value, bits);
    }
    for (std::uint32_t i : mesh.indices)
        putU32(r.value, i);
    return r;
}

}  // namespace

std::vector<PackRecord> parseMeshText(std::istream& in, const std::string& source)
{
    std::vector<PackRecord> records;
    Mesh mesh;
    bool inMesh = false;
    int lineNo = 0;
    int meshLine = 0;
    std::string line;
    // Always throws, so the code after a failed check can rely on the condition.
    const auto fail = [&](const std::string& what) {
        throw PackError(source + ":" + std::to_string(lineNo) + ": " + what);
    };
    while (std::getline(in, line)) {
        ++lineNo;
        const std::vector<std::string> w = words(line);
        // words never returns an empty word, so w[0][0] exists. A '#' later in a line is not a
        // comment and fails as a bad word.
        if (w.empty() || w[0][0] == '#') continue;
        const std::string& tag = w[0];
        if (tag == "mesh") {
            if (inMesh) fail("'mesh' before the 'end' of mesh " + mesh.key);
            if (w.size() != 2) fail("'mesh' takes exactly one key");
            // A fresh Mesh drops the coordinates and indices of the previous one.
            mesh = Mesh{w[1], {}, {}};
            inMesh = true;
            meshLine = lineNo;
        } else if (tag == "v" || tag == "s") {
            if (!inMesh) fail("'" + tag + "' outside a mesh");
            // The tag counts as a word, so whole pairs make the count odd: "v 0 0 1 1" has 5. A
            // bare "v" passes and adds nothing.
            if (w.size() % 2 == 0) fail("'" + tag + "' needs pairs of numbers");
            for (std::size_t i = 1; i < w.size(); ++i) {
                if (tag == "v") {
                    float c;
                    if (!parseFloat(w[i], c)) fail("bad coordinate '" + w[i] + "'");
                    mesh.coords.push_back(c);
                } else {
                    std::uint32_t v;
                    if (!parseIndex(w[i], v)) fail("bad vertex number '" + w[i] + "'");
                    mesh.indices.push_back(v);
                }
            }
        } else if (tag == "end") {
            if (!inMesh) fail("'end' without 'mesh'");
            if (w.size() != 1) fail("'end' takes nothing");
            // Indices are checked only here because an "s" line may come before the "v" lines it
            // refers to. With 3 vertices, 0 to 2 are valid.
            const std::size_t vertexCount = mesh.coords.size() / 2;
            for (std::uint32_t v : mesh.indices)
                if (v >= vertexCount)
                    fail("mesh " + mesh.key + ": vertex " + std::to_string(v) + " of " +
                         std::to_string(vertexCount));
            records.push_back(toRecord(mesh));
            inMesh = false;
        } else {
            fail("unknown line '" + tag + "'");
        }
    }
    if (inMesh) {
        // Points the error at the line that opened the mesh, not at the end of the file.
        lineNo = meshLine;
        fail("mesh " + mesh.key + " has no 'end'");
    }
    return records;
}

std::vector<PackRecord> readMeshFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw PackError("cannot read " + path);
    return parseMeshText(in, path);
}

}  // namespace pack
