/*
 * Turns a thinned bitmap into a graph of strokes and then cleans that graph. Tracing first counts
 * the ink neighbours of each pixel, groups ends and junctions into nodes, then walks the pixels
 * between nodes to form edges, and last picks up rings that have no node. The per-pixel tables in
 * Grid and the visited marks tie these passes together, so their order matters. Pruning works on
 * the finished graph alone and needs no bitmap.
 */
#include "trace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace {

// Steps to the eight neighbours, paired by index and going round in a circle from +x. The order
// also decides which plain pixel a walk takes when several are free.
constexpr std::array<int, 8> kDx = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr std::array<int, 8> kDy = {0, 1, 1, 1, 0, -1, -1, -1};

// Per-pixel tables laid out like the bitmap's pixels. It keeps a reference to the bitmap, which
// must outlive it.
struct Grid {
    const Bitmap& img;
    std::vector<int> degree;
    std::vector<int> node;  // node index of a node pixel, else -1
    explicit Grid(const Bitmap& b) : img(b), degree(b.pixels.size(), 0), node(b.pixels.size(), -1) {}
    size_t idx(int x, int y) const { return static_cast<size_t>(y) * img.width + x; }
};

}  // namespace

double pathLength(const Polyline& path)
{
    double len = 0;
    // Starting at 1 makes an empty path or a single point give 0, with no subtraction from an
    // unsigned size.
    for (size_t i = 1; i < path.size(); ++i)
        len += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    return len;
}

StrokeGraph traceSkeleton(const Bitmap& img)
{
    StrokeGraph g;
    Grid grid(img);
    const int w = img.width, h = img.height;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!img.at(x, y)) continue;
            int d = 0;
            // The values are summed, so ink must be stored as 1. At the border this asks for
            // coordinates one step outside the image, and tracing relies on getting 0 there.
            for (int k = 0; k < 8; ++k)
                d += img.at(x + kDx[k], y + kDy[k]);
            grid.degree[grid.idx(x, y)] = d;
        }

    // Nodes: ends (degree 1) alone, junction pixels (degree >= 3) merged with
    // their touching junction neighbours; the node sits at the mean position.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            size_t i = grid.idx(x, y);
            if (!img.at(x, y) || grid.degree[i] == 2 || grid.node[i] >= 0) continue;
            if (grid.degree[i] == 0) {
                g.dots.push_back({x + 0.5, y + 0.5});
                continue;
            }
            int id = static_cast<int>(g.nodes.size());
            std::vector<std::pair<int, int>> members{{x, y}};
            grid.node[i] = id;
            if (grid.degree[i] >= 3) {
                // A flood fill: members grows while it is scanned, so the loop uses an index, as
                // push_back could invalidate iterators. End pixels are not taken in, because only
                // degree 3 and up joins.
                for (size_t m = 0; m < members.size(); ++m) {
                    for (int k = 0; k < 8; ++k) {
                        int nx = members[m].first + kDx[k], ny = members[m].second + kDy[k];
                        if (!img.at(nx, ny)) continue;
                        size_t j = grid.idx(nx, ny);
                        if (grid.degree[j] >= 3 && grid.node[j] < 0) {
                            grid.node[j] = id;
                            members.push_back({nx, ny});
                        }
                    }
                }
            }
            // Averages pixel centres: members (4,4) and (5,4) put the node at (5, 4.5).
            double sx = 0, sy = 0;
            for (auto& m : members) {
                sx += m.first + 0.5;
                sy += m.second + 0.5;
            }
            g.nodes.push_back({sx / members.size(), sy / members.size()});
        }

    // Marks plain path pixels only. Node pixels stay unmarked, so several edges can end at the
    // same one.
    std::vector<uint8_t> visited(img.pixels.size(), 0);
    // Two touching node pixels are met once from each side. Storing the pair with the smaller
    // index first makes both meetings the same key, so a line of two pixels yields one edge, not
    // two.
    std::set<std::pair<size_t, size_t>> directLinks;

    // Follows plain pixels from a node pixel (x0,y0) through its neighbour (x1,y1) until it meets
    // a node pixel. The path begins and ends at the node positions, not at the pixel centres, so
    // edges sharing a node meet exactly.
    auto walk = [&](int startNode, int x0, int y0, int x1, int y1) {
        StrokeGraph::Edge e;
        e.a = startNode;
        e.path.push_back(g.nodes[startNode]);
        int px = x0, py = y0, cx = x1, cy = y1;
        while (true) {
            size_t ci = grid.idx(cx, cy);
            if (grid.node[ci] >= 0) {
                e.b = grid.node[ci];
                e.path.push_back(g.nodes[e.b]);
                break;
            }
            // Guarantees an end to the walk: each further step goes to an unvisited pixel or to a
            // node, where it stops.
            visited[ci] = 1;
            e.path.push_back({cx + 0.5, cy + 0.5});
            int nx = -1, ny = -1;
            for (int k = 0; k < 8; ++k) {
                int tx = cx + kDx[k], ty = cy + kDy[k];
                if (!img.at(tx, ty) || (tx == px && ty == py)) continue;
                size_t ti = grid.idx(tx, ty);
                if (grid.node[ti] >= 0 || !visited[ti]) {
                    // Prefer a node over a plain pixel so an edge never runs past one.
                    if (nx < 0 || grid.node[ti] >= 0) {
                        nx = tx;
                        ny = ty;
                    }
                }
            }
            if (nx < 0) {
                // Back at the start of a loop without nodes, or a dead end.
                e.b = startNode;
                e.path.push_back(g.nodes[startNode]);
                break;
            }
            px = cx;
            py = cy;
            cx = nx;
            cy = ny;
        }
        g.edges.push_back(std::move(e));
    };

    // Starts from every pixel of a node, since the branches of a junction cluster leave from
    // different members.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            size_t i = grid.idx(x, y);
            if (!img.at(x, y) || grid.node[i] < 0) continue;
            for (int k = 0; k < 8; ++k) {
                int nx = x + kDx[k], ny = y + kDy[k];
                if (!img.at(nx, ny)) continue;
                size_t j = grid.idx(nx, ny);
                if (grid.node[j] == grid.node[i]) continue;
                if (grid.node[j] >= 0) {
                    auto key = std::make_pair(std::min(i, j), std::max(i, j));
                    if (directLinks.insert(key).second) {
                        StrokeGraph::Edge e;
                        e.a = grid.node[i];
                        e.b = grid.node[j];
                        e.path = {g.nodes[e.a], g.nodes[e.b]};
                        g.edges.push_back(std::move(e));
                    }
                    continue;
                }
                // Already covered by a walk from the other end or from another pixel of this node.
                if (visited[j]) continue;
                walk(grid.node[i], x, y, nx, ny);
            }
        }

    // Closed loops with no end or junction (O, 0, o): start at their first pixel.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            size_t i = grid.idx(x, y);
            if (!img.at(x, y) || visited[i] || grid.node[i] >= 0) continue;
            int id = static_cast<int>(g.nodes.size());
            g.nodes.push_back({x + 0.5, y + 0.5});
            // Making the first pixel a node gives the walk a place to stop when it comes round. A
            // ring of n pixels becomes one edge with a equal to b and n + 1 points.
            grid.node[i] = id;
            for (int k = 0; k < 8; ++k) {
                int nx = x + kDx[k], ny = y + kDy[k];
                if (img.at(nx, ny) && !visited[grid.idx(nx, ny)]) {
                    walk(id, x, y, nx, ny);
                    // One walk covers the whole ring; starting again on the other side would add a
                    // second edge.
                    break;
                }
            }
        }

    // Tiny self loops inside a junction cluster carry no shape.
    g.edges.erase(std::remove_if(g.edges.begin(), g.edges.end(),
                                 [](const StrokeGraph::Edge& e) { return e.a == e.b && e.path.size() <= 4; }),
                  g.edges.end());
    return g;
}

// Removes one spur per round and then counts degrees afresh, because each removal changes what is
// a spur. Where two short tips meet a stem, the shorter goes, and the other is joined to the stem
// and kept. Nodes are never erased, so the indices in the edges stay valid.
void pruneSpurs(StrokeGraph& g, double maxLength)
{
    while (true) {
        std::vector<int> degree(g.nodes.size(), 0);
        for (auto& e : g.edges) {
            ++degree[e.a];
            ++degree[e.b];
        }
        int best = -1;
        // The comparison is strict, so a branch exactly maxLength long stays.
        double bestLen = maxLength;
        for (size_t k = 0; k < g.edges.size(); ++k) {
            const auto& e = g.edges[k];
            if (e.a == e.b) continue;
            // Requires a junction at the other end, so a short stroke standing alone, with two
            // free ends, is kept.
            bool spur = (degree[e.a] == 1 && degree[e.b] >= 3) || (degree[e.b] == 1 && degree[e.a] >= 3);
            if (!spur) continue;
            double len = pathLength(e.path);
            if (len < bestLen) {
                bestLen = len;
                best = static_cast<int>(k);
            }
        }
        if (best < 0) break;
        g.edges.erase(g.edges.begin() + best);

        // Join the two edges meeting at each node that is now of degree two.
        bool joined = true;
        // Joins one pair at a time, since each join shifts edge indices and makes the degrees
        // stale. This runs only after a removal.
        while (joined) {
            joined = false;
            std::vector<int> deg(g.nodes.size(), 0);
            for (auto& e : g.edges) {
                ++deg[e.a];
                ++deg[e.b];
            }
            for (size_t n = 0; n < g.nodes.size() && !joined; ++n) {
                if (deg[n] != 2) continue;
                int first = -1, second = -1;
                for (size_t k = 0; k < g.edges.size(); ++k) {
                    if (g.edges[k].a == static_cast<int>(n) || g.edges[k].b == static_cast<int>(n)) {
                        (first < 0 ? first : second) = static_cast<int>(k);
                    }
                }
                if (first < 0 || second < 0) continue;  // a closed loop through n
                auto e1 = g.edges[first];
                auto e2 = g.edges[second];
                // Turns both edges so that the first ends at n and the second starts there.
                if (e1.b != static_cast<int>(n)) {
                    std::reverse(e1.path.begin(), e1.path.end());
                    std::swap(e1.a, e1.b);
                }
                if (e2.a != static_cast<int>(n)) {
                    std::reverse(e2.path.begin(), e2.path.end());
                    std::swap(e2.a, e2.b);
                }
                // Skips the second path's first point, which is node n again and already ends the
                // first path.
                e1.path.insert(e1.path.end(), e2.path.begin() + 1, e2.path.end());
                e1.b = e2.b;
                // second is the larger index, as the scan runs upwards, so erasing it leaves first
                // valid.
                g.edges.erase(g.edges.begin() + second);
                g.edges[first] = std::move(e1);
                joined = true;
            }
        }
    }
}
