#pragma once

#include <cstdint>

// Header of a line-mesh record (floor grid, glyphs) as stored in the asset archive.
// Little-endian, offsets in bytes from the first byte of the record. Records are used
// in place and need not be aligned, so drawMesh copies this header out rather than
// reading through the pointer.
struct MeshRecord {
    std::uint32_t size;          // whole record; not needed for drawing
    std::uint32_t vertexFormat;  // 1: (x, y) floats, z = 0; 2: (x, y, z) floats
    std::uint32_t vertexCount;
    std::uint32_t vertexOffset;
    std::uint32_t reserved0;
    std::uint32_t indexCount;   // consecutive pairs are segments
    std::uint32_t indexOffset;  // uint32 vertex numbers, 0-based
    std::uint32_t reserved1;
};

static_assert(sizeof(MeshRecord) == 32, "MeshRecord header is 32 bytes");
