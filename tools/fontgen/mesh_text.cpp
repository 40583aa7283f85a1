/*
 * Converts glyph meshes to a line-based text format and back. Writing gives each glyph a block
 * that starts with its key and ends with an end line, with long lists wrapped over several lines.
 * Reading goes line by line, gathers one mesh at a time and stores it when its end line has passed
 * the index check. Both directions rely on the same key layout, the shared prefix plus four hex
 * digits, to carry the code unit.
 */
#include "mesh_text.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {
constexpr size_t kPairsPerLine = 16;
}

std::string glyphKey(char16_t code)
{
    char buf[32];
    // Zero padding keeps the width fixed: 0x41 becomes the prefix followed by 0041. The reader
    // tests for exactly four characters after the prefix.
    std::snprintf(buf, sizeof buf, "%s%04x", kGlyphKeyPrefix, static_cast<unsigned>(code));
    return buf;
}

void writeMeshText(std::ostream& out, const std::vector<std::string>& comments,
                   const std::vector<GlyphMesh>& glyphs)
{
    for (auto& c : comments)
        out << "# " << c << '\n';
    for (auto& g : glyphs) {
        out << "mesh " << glyphKey(g.code) << '\n';
        // 20 vertices give one line of 16 pairs and one of 4. An empty list writes no line at all,
        // which matters because the reader rejects a line without values.
        for (size_t i = 0; i < g.vertices.size(); i += kPairsPerLine) {
            out << 'v';
            for (size_t k = i; k < std::min(g.vertices.size(), i + kPairsPerLine); ++k)
                out << ' ' << g.vertices[k].x << ' ' << g.vertices[k].y;
            out << '\n';
        }
        for (size_t i = 0; i < g.segments.size(); i += kPairsPerLine) {
            out << 's';
            for (size_t k = i; k < std::min(g.segments.size(), i + kPairsPerLine); ++k)
                out << ' ' << g.segments[k].first << ' ' << g.segments[k].second;
            out << '\n';
        }
        out << "end\n";
    }
}

// Stops at the first bad line; meshes completed before it are already in glyphs by then.
bool readMeshText(const std::string& path, std::map<char16_t, GlyphMesh>& glyphs, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    int lineNo = 0;
    bool inMesh = false, isGlyph = false;
    GlyphMesh current;
    const std::string prefix = kGlyphKeyPrefix;
    while (std::getline(in, line)) {
        ++lineNo;
        auto fail = [&](const std::string& what) {
            error = path + ":" + std::to_string(lineNo) + ": " + what;
            return false;
        };
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "mesh") {
            if (inMesh) return fail("mesh inside mesh");
            std::string key;
            words >> key;
            inMesh = true;
            current = GlyphMesh{};
            // Any other key marks a foreign mesh: its lines are still parsed and checked, but the
            // result is dropped at its end line.
            isGlyph = key.size() == prefix.size() + 4 && key.compare(0, prefix.size(), prefix) == 0;
            if (isGlyph)
                current.code = static_cast<char16_t>(std::stoul(key.substr(prefix.size()), nullptr, 16));
        } else if (tag == "v" || tag == "s") {
            if (!inMesh) return fail("data outside a mesh");
            long a, b;
            int pairs = 0;
            while (words >> a) {
                if (!(words >> b)) return fail("odd number of values");
                if (tag == "v") {
                    current.vertices.push_back({static_cast<int>(a), static_cast<int>(b)});
                } else {
                    current.segments.push_back({static_cast<int>(a), static_cast<int>(b)});
                }
                ++pairs;
            }
            // Running out of text sets eof, while a word such as abc stops the loop without it.
            if (!words.eof()) return fail("not a number");
            if (pairs == 0) return fail("empty line");
        } else if (tag == "end") {
            if (!inMesh) return fail("end without mesh");
            // Indices are checked here and not on the s lines because vertices may still follow
            // them. With 3 vertices, 0 to 2 are valid.
            for (auto& s : current.segments) {
                int n = static_cast<int>(current.vertices.size());
                if (s.first < 0 || s.second < 0 || s.first >= n || s.second >= n)
                    return fail("index out of range");
            }
            // A later mesh with the same code replaces the earlier one.
            if (isGlyph) glyphs[current.code] = current;
            inMesh = false;
        } else {
            return fail("unknown line '" + tag + "'");
        }
    }
    if (inMesh) {
        error = path + ": last mesh has no end";
        return false;
    }
    return true;
}
