// One frame's worth of line drawing: the floor grid (81 vertices, 144 segments)
// and 50 boxes, all with jitter, through the game's camera and projection.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "dib_section.h"
#include "renderer.h"

namespace {

// Builds one mesh record in memory: eight 32-bit header words, then two floats for each vertex,
// then the index pairs. Vertex 9 * i + j stands at (-40 + 10i, -40 + 10j), and both index loops
// rely on that numbering.
std::vector<unsigned char> floorGrid()
{
    std::vector<float> vertices;
    for (int k = 0; k < 81; ++k) {
        vertices.push_back(-40.0f + 10.0f * (k / 9));
        vertices.push_back(-40.0f + 10.0f * (k % 9));
    }
    std::vector<std::uint32_t> indices;
    for (std::uint32_t i = 0; i <= 8; ++i) {
        for (std::uint32_t j = 0; j <= 7; ++j)
            indices.insert(indices.end(), {9 * i + j, 9 * i + j + 1});
    }
    for (std::uint32_t j = 0; j <= 8; ++j) {
        for (std::uint32_t i = 0; i <= 7; ++i)
            indices.insert(indices.end(), {9 * i + j, 9 * (i + 1) + j});
    }
    // The 32 header bytes and 81 vertices of 8 bytes put the indices at 680; 144 segments give 288
    // indices, so the record is 680 + 1152 = 1832 bytes. The header and the copies below must
    // agree on these offsets.
    const std::uint32_t indexOffset = 32 + 8 * 81;
    const std::uint32_t size = indexOffset + 4 * static_cast<std::uint32_t>(indices.size());
    std::vector<unsigned char> record(size);
    const std::uint32_t header[8] = {size,        1, 81, 32, 1, static_cast<std::uint32_t>(indices.size()),
                                     indexOffset, 0};
    std::memcpy(record.data(), header, sizeof(header));
    std::memcpy(record.data() + 32, vertices.data(), vertices.size() * sizeof(float));
    std::memcpy(record.data() + indexOffset, indices.data(), indices.size() * sizeof(std::uint32_t));
    return record;
}

void BM_DrawFrameLines(benchmark::State& state)
{
    DIBSection dib;
    dib.create(nullptr);
    dib.clear();
    const Matrix4 viewProjection = lookAt({0, 600, -400}, {0, 0, 0}) * perspective(512.0f / 384.0f);
    const Matrix4 viewport = viewportMatrix(512, 384);
    // Lays the flat grid in the plane y = 0 and stretches its half width from 40 to 300.
    const Matrix4 floorWorld(7.5f, 0, 0, 0, 0, 0, 7.5f, 0, 0, -7.5f, 0, 0, 0, 0, 0, 1);
    const Matrix4 floorCombined = floorWorld * viewProjection;
    const std::vector<unsigned char> grid = floorGrid();
    // Points into grid, which therefore has to outlive the timing loop.
    const auto* gridRecord = reinterpret_cast<const MeshRecord*>(grid.data());

    const std::int32_t edges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
    std::vector<Vec3> boxes;
    for (int b = 0; b < 50; ++b) {
        const float x = -250.0f + 50.0f * (b % 10);
        const float z = -200.0f + 100.0f * (b / 10);
        const float s = 15.0f;
        // The corners go round the base and then round the top in the same order, so corner i + 4
        // is above corner i, as the edge pairs expect.
        const Vec3 corners[8] = {{x - s, 0, z - s},     {x + s, 0, z - s},     {x + s, 0, z + s},
                                 {x - s, 0, z + s},     {x - s, 2 * s, z - s}, {x + s, 2 * s, z - s},
                                 {x + s, 2 * s, z + s}, {x - s, 2 * s, z + s}};
        boxes.insert(boxes.end(), corners, corners + 8);
    }

    // There is no clear inside the loop: each pass draws over the last one, so that only the line
    // drawing is timed.
    for (auto _ : state) {
        drawMesh(&dib, floorCombined, viewport, gridRecord, 0xff606060, 1.0f);
        for (int b = 0; b < 50; ++b) {
            drawBox(&dib, viewProjection, viewport, &boxes[8 * b], edges, 0xffffffff, 1.0f);
        }
        benchmark::DoNotOptimize(dib.m_pixels);
        benchmark::ClobberMemory();
    }
    dib.destroy();
}
BENCHMARK(BM_DrawFrameLines);

void BM_Clear(benchmark::State& state)
{
    DIBSection dib;
    dib.create(nullptr);
    for (auto _ : state) {
        // Nothing is drawn between these clears, so no drawing cost enters the figure.
        dib.clear();
        benchmark::DoNotOptimize(dib.m_pixels);
        benchmark::ClobberMemory();
    }
    dib.destroy();
}
BENCHMARK(BM_Clear);

}  // namespace
