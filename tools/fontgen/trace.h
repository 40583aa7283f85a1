#pragma once
#include "geometry.h"
#include "bitmap.h"

// The skeleton as a graph: nodes are line ends and junctions, edges are the
// pixel paths between them (first and last point at the node positions).
struct StrokeGraph {
    struct Edge {
        int a = -1;
        int b = -1;
        Polyline path;  // pixel-centre coordinates
    };
    std::vector<PointF> nodes;
    std::vector<Edge> edges;
    std::vector<PointF> dots;  // isolated single pixels
};

StrokeGraph traceSkeleton(const Bitmap& skeleton);

// Removes short branches that run from a junction to a free end (the
// thinning leaves them at stroke corners and ends), shortest first, and
// joins edges that meet at a node of degree two.
void pruneSpurs(StrokeGraph& graph, double maxLength);

double pathLength(const Polyline& path);
