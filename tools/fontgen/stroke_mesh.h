#pragma once
#include "geometry.h"
#include "trace.h"

// Where a glyph goes in the 32-unit design square: design = em * scale + offset.
struct GlyphPlacement {
    double scaleX = 30;
    double offsetX = 0;
    double scaleY = 32;
    double offsetY = 0;
    int maxX = 29;
    int maxY = 31;
};

void placeGraph(StrokeGraph& graph, const GlyphPlacement& placement, double originX, double originY,
                int ppem);

// Douglas-Peucker with a tolerance in the polyline's units; keeps both ends.
Polyline simplifyPath(const Polyline& path, double epsilon);

// Turns a graph in design units into an integer line mesh: each edge is
// simplified, snapped to the grid and clamped; coincident vertices merge,
// zero-length, duplicate and overlapping collinear segments go. A stroke
// that snaps to a single point becomes a one-unit dot.
GlyphMesh meshFromGraph(const StrokeGraph& graph, double epsilon, int maxX, int maxY);

// Simplifies a mesh that is over the limits one step at a time, always the
// step that changes the picture least on screen: straightening a bend, or
// merging the two ends of a short segment.
void reduceMesh(GlyphMesh& mesh, size_t maxVertices, size_t maxSegments);

// Drops the shortest segments until the mesh has at most maxSegments
// segments and maxVertices vertices.
void trimMesh(GlyphMesh& mesh, size_t maxVertices, size_t maxSegments);

// Removes vertices no segment uses and renumbers the rest in order of use.
void compactMesh(GlyphMesh& mesh);
