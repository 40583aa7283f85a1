/*
 * Turns a graph of strokes into a mesh of integer vertices joined by line segments. placeGraph
 * maps pixel positions to design units, the units in which meshFromGraph rounds and clamps its
 * points after simplifying each path. reduceMesh and trimMesh then bring a mesh under given
 * limits, the first by merging fine detail, the second by deleting segments. Segments refer to
 * vertices by index, and compactMesh renumbers these after changes, so indices held across such a
 * call go stale.
 */
#include "stroke_mesh.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

double distanceToSegment(const PointF& p, const PointF& a, const PointF& b)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    // Both ends coincide, so there is no direction to project on and the division below would be
    // by zero.
    if (len2 == 0) return std::hypot(p.x - a.x, p.y - a.y);
    // t is the foot of the perpendicular as a fraction of ab; clamping it makes points beyond an
    // end measure to that end.
    double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Marks in keep the points needed to stay within eps of the path between first and last. It splits
// at the farthest point and recurses on both halves; the caller marks the two ends itself.
void douglasPeucker(const Polyline& path, size_t first, size_t last, double eps, std::vector<uint8_t>& keep)
{
    // Neighbouring points have nothing between them, which also ends the recursion.
    if (last <= first + 1) return;
    double worst = -1;
    size_t at = first;
    for (size_t i = first + 1; i < last; ++i) {
        double d = distanceToSegment(path[i], path[first], path[last]);
        if (d > worst) {
            worst = d;
            at = i;
        }
    }
    if (worst > eps) {
        keep[at] = 1;
        douglasPeucker(path, first, at, eps, keep);
        douglasPeucker(path, at, last, eps, keep);
    }
}

PointI snap(const PointF& p, int maxX, int maxY)
{
    // lround takes halves away from zero, so 2.5 becomes 3. Points outside the range are then
    // moved to its edge.
    int x = static_cast<int>(std::lround(p.x));
    int y = static_cast<int>(std::lround(p.y));
    return {std::clamp(x, 0, maxX), std::clamp(y, 0, maxY)};
}

long long cross(const PointI& o, const PointI& a, const PointI& b)
{
    // Widened before multiplying so that the products do not overflow int. The result is zero when
    // the three points are in line; (0,0), (4,0), (2,3) give 12.
    return static_cast<long long>(a.x - o.x) * (b.y - o.y) - static_cast<long long>(a.y - o.y) * (b.x - o.x);
}

// True when p lies on the closed segment ab (integer exact).
bool onSegment(const PointI& p, const PointI& a, const PointI& b)
{
    if (cross(a, b, p) != 0) return false;
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Gathers segments while keeping each point and each connection unique. Equal points share one
// index, which is what joins strokes that meet at the same grid position.
class MeshBuilder {
public:
    int vertex(const PointI& p)
    {
        auto it = m_index.find(p);
        if (it != m_index.end()) return it->second;
        int id = static_cast<int>(m_mesh.vertices.size());
        m_mesh.vertices.push_back(p);
        m_index.emplace(p, id);
        return id;
    }
    void segment(const PointI& a, const PointI& b)
    {
        if (a == b) return;
        int ia = vertex(a), ib = vertex(b);
        // Ordering the pair makes a segment and its reverse count as the same one.
        auto key = std::make_pair(std::min(ia, ib), std::max(ia, ib));
        if (m_seen.insert(key).second) m_mesh.segments.push_back({ia, ib});
    }
    GlyphMesh& mesh() { return m_mesh; }

private:
    GlyphMesh m_mesh;
    std::map<PointI, int> m_index;
    std::set<std::pair<int, int>> m_seen;
};

// Splits segments that overlap a collinear neighbour at the neighbour's
// end points, then removes the duplicates this creates.
void removeOverlaps(GlyphMesh& mesh)
{
    // A pass makes at most one split and then scans afresh, because the split changes the list
    // being walked. With a segment from 0 to 10 on a line and another from 4 to 10, the first
    // becomes 0 to 4 and 4 to 10, and the second 4 to 10 is dropped as a duplicate.
    bool changed = true;
    while (changed) {
        changed = false;
        auto& v = mesh.vertices;
        for (size_t s = 0; s < mesh.segments.size() && !changed; ++s) {
            // These are copies, so they stay valid when push_back below moves the list.
            auto [ia, ib] = mesh.segments[s];
            for (size_t t = 0; t < mesh.segments.size() && !changed; ++t) {
                if (t == s) continue;
                for (int end = 0; end < 2 && !changed; ++end) {
                    int ip = end == 0 ? mesh.segments[t].first : mesh.segments[t].second;
                    int iq = end == 0 ? mesh.segments[t].second : mesh.segments[t].first;
                    if (ip == ia || ip == ib) continue;
                    // p strictly inside ab and the other segment runs along ab.
                    if (!onSegment(v[ip], v[ia], v[ib]) || !onSegment(v[iq], v[ia], v[ib])) continue;
                    mesh.segments[s] = {ia, ip};
                    mesh.segments.push_back({ip, ib});
                    changed = true;
                }
            }
        }
        if (changed) {
            std::set<std::pair<int, int>> seen;
            std::vector<std::pair<int, int>> kept;
            for (auto [a, b] : mesh.segments) {
                if (a == b) continue;
                if (seen.insert({std::min(a, b), std::max(a, b)}).second) kept.push_back({a, b});
            }
            mesh.segments = std::move(kept);
        }
    }
}

// Distance as it shows on screen, where a unit is 0.768 pixels across and
// 0.576 pixels high.
double screenDistance(double dx, double dy)
{
    return std::hypot(dx * 0.768, dy * 0.576);
}

double screenDistanceToSegment(const PointI& p, const PointI& a, const PointI& b)
{
    PointF ps{p.x * 0.768, p.y * 0.576}, as{a.x * 0.768, a.y * 0.576}, bs{b.x * 0.768, b.y * 0.576};
    return distanceToSegment(ps, as, bs);
}

void dedupeSegments(GlyphMesh& mesh)
{
    std::set<std::pair<int, int>> seen;
    std::vector<std::pair<int, int>> kept;
    for (auto [a, b] : mesh.segments) {
        // Ends with different indices but equal coordinates also make a zero-length segment.
        if (a == b || mesh.vertices[a] == mesh.vertices[b]) continue;
        if (seen.insert({std::min(a, b), std::max(a, b)}).second) kept.push_back({a, b});
    }
    mesh.segments = std::move(kept);
}

}  // namespace

void placeGraph(StrokeGraph& graph, const GlyphPlacement& pl, double originX, double originY, int ppem)
{
    auto map = [&](PointF& p) {
        // Converts pixels to em before scaling: with originX 32 and ppem 64, x = 64 becomes 0.5.
        // For y the subtraction is reversed, because image rows grow downwards while design units
        // grow upwards.
        double ex = (p.x - originX) / ppem;
        double ey = (originY - p.y) / ppem;
        p = {ex * pl.scaleX + pl.offsetX, ey * pl.scaleY + pl.offsetY};
    };
    for (auto& n : graph.nodes)
        map(n);
    for (auto& e : graph.edges)
        for (auto& p : e.path)
            map(p);
    for (auto& d : graph.dots)
        map(d);
}

Polyline simplifyPath(const Polyline& path, double epsilon)
{
    if (path.size() <= 2) return path;
    std::vector<uint8_t> keep(path.size(), 0);
    // Both ends are kept whatever epsilon is, so paths that meet at a node still meet after
    // simplification.
    keep.front() = keep.back() = 1;
    size_t last = path.size() - 1;
    // A closed path has no chord between its ends: split it at its far point.
    bool closed = std::hypot(path.front().x - path.back().x, path.front().y - path.back().y) < 1e-9;
    if (closed) {
        size_t far = 0;
        // Starting below zero makes the first inner point win even if all points coincide, so far
        // is a real inner index.
        double best = -1;
        for (size_t i = 1; i < last; ++i) {
            double d = std::hypot(path[i].x - path[0].x, path[i].y - path[0].y);
            if (d > best) {
                best = d;
                far = i;
            }
        }
        keep[far] = 1;
        douglasPeucker(path, 0, far, epsilon, keep);
        douglasPeucker(path, far, last, epsilon, keep);
    } else {
        douglasPeucker(path, 0, last, epsilon, keep);
    }
    Polyline out;
    for (size_t i = 0; i < path.size(); ++i)
        if (keep[i]) out.push_back(path[i]);
    return out;
}

GlyphMesh meshFromGraph(const StrokeGraph& graph, double epsilon, int maxX, int maxY)
{
    MeshBuilder builder;
    // Counts the edge ends at each node, which later tells a free-standing stroke from one
    // attached to others.
    std::vector<int> degree(graph.nodes.size(), 0);
    for (auto& e : graph.edges) {
        ++degree[e.a];
        ++degree[e.b];
    }
    // Draws a dot as a horizontal segment one unit long, since a single point would leave no
    // segment. A centre at x = 10.5 gives 10 to 11; at the right edge the pair moves one unit
    // left.
    auto dot = [&](const PointF& centre) {
        PointF left{centre.x - 0.5, centre.y};
        PointI a = snap(left, maxX, maxY);
        PointI b{a.x + 1, a.y};
        if (b.x > maxX) {
            b.x = a.x;
            a.x -= 1;
        }
        builder.segment(a, b);
    };
    for (auto& e : graph.edges) {
        Polyline simple = simplifyPath(e.path, epsilon);
        std::vector<PointI> snapped;
        for (auto& p : simple) {
            PointI q = snap(p, maxX, maxY);
            // Neighbouring points that round to the same position are merged, so no zero-length
            // steps remain.
            if (snapped.empty() || snapped.back() != q) snapped.push_back(q);
        }
        // Rounding can leave a kink on what was a straight run: drop vertices
        // that lie within half a unit of the line through their neighbours.
        bool dropped = true;
        // Each removal gives the remaining points new neighbours, so the scan starts over until
        // nothing more can go.
        while (dropped && snapped.size() > 2) {
            dropped = false;
            for (size_t i = 1; i + 1 < snapped.size(); ++i) {
                PointF a{double(snapped[i - 1].x), double(snapped[i - 1].y)};
                PointF b{double(snapped[i + 1].x), double(snapped[i + 1].y)};
                PointF p{double(snapped[i].x), double(snapped[i].y)};
                // In (0,0), (5,0), (10,1) the middle point is about 0.498 from the line and goes.
                // A point whose two neighbours coincide is kept, as it is the tip of a path that
                // runs out and back.
                if (snapped[i - 1] != snapped[i + 1] && distanceToSegment(p, a, b) < 0.5) {
                    snapped.erase(snapped.begin() + static_cast<long>(i));
                    dropped = true;
                    break;
                }
            }
        }
        // The whole edge has shrunk to one grid point. If neither end is attached to another edge
        // it becomes a dot at the mean of its path; otherwise it is skipped.
        if (snapped.size() == 1) {
            if (degree[e.a] <= 1 && degree[e.b] <= 1) {
                PointF sum{0, 0};
                for (auto& p : e.path) {
                    sum.x += p.x;
                    sum.y += p.y;
                }
                dot({sum.x / e.path.size(), sum.y / e.path.size()});
            }
            continue;
        }
        for (size_t i = 1; i < snapped.size(); ++i)
            builder.segment(snapped[i - 1], snapped[i]);
    }
    for (auto& d : graph.dots)
        dot(d);
    GlyphMesh mesh = builder.mesh();
    // Different edges can round onto the same line, which the builder's duplicate check does not
    // catch when their end points differ.
    removeOverlaps(mesh);
    compactMesh(mesh);
    return mesh;
}

void compactMesh(GlyphMesh& mesh)
{
    // Numbers vertices in order of first use, with -1 for those not yet met. With one segment {3,
    // 1}, vertex 3 becomes 0, vertex 1 becomes 1 and the others are dropped.
    std::vector<int> remap(mesh.vertices.size(), -1);
    std::vector<PointI> used;
    for (auto& s : mesh.segments) {
        for (int* end : {&s.first, &s.second}) {
            if (remap[*end] < 0) {
                remap[*end] = static_cast<int>(used.size());
                used.push_back(mesh.vertices[*end]);
            }
            *end = remap[*end];
        }
    }
    mesh.vertices = std::move(used);
}

void reduceMesh(GlyphMesh& mesh, size_t maxVertices, size_t maxSegments)
{
    // Cost of a step in screen pixels: dropping a bend costs how far the bend
    // point is from the straightened line; merging the two ends of a segment
    // costs its length (three times that when the segment is a whole stroke,
    // so small separate strokes outlive the wiggles of big ones).
    while (mesh.segments.size() > maxSegments || mesh.vertices.size() > maxVertices) {
        const size_t n = mesh.vertices.size();
        // Lists the segments at each vertex. It is rebuilt on every turn because each step changes
        // and renumbers the mesh.
        std::vector<std::vector<int>> links(n);
        for (size_t s = 0; s < mesh.segments.size(); ++s) {
            links[mesh.segments[s].first].push_back(static_cast<int>(s));
            links[mesh.segments[s].second].push_back(static_cast<int>(s));
        }
        auto other = [&](int s, int v) {
            return mesh.segments[s].first == v ? mesh.segments[s].second : mesh.segments[s].first;
        };
        double best = 1e30;
        int bendVertex = -1, mergeSegment = -1;
        for (size_t v = 0; v < n; ++v) {
            // Only a vertex with exactly two segments can be straightened out; ends and junctions
            // can change just through a merge.
            if (links[v].size() != 2) continue;
            int a = other(links[v][0], static_cast<int>(v)), b = other(links[v][1], static_cast<int>(v));
            double cost = screenDistanceToSegment(mesh.vertices[v], mesh.vertices[a], mesh.vertices[b]);
            if (cost < best) {
                best = cost;
                bendVertex = static_cast<int>(v);
                mergeSegment = -1;
            }
        }
        for (size_t s = 0; s < mesh.segments.size(); ++s) {
            auto [a, b] = mesh.segments[s];
            const PointI& pa = mesh.vertices[a];
            const PointI& pb = mesh.vertices[b];
            double cost = screenDistance(pa.x - pb.x, pa.y - pb.y);
            if (links[a].size() == 1 && links[b].size() == 1) cost *= 3;
            // The strict comparison lets a bend win a tie, since bends were tried first.
            if (cost < best) {
                best = cost;
                mergeSegment = static_cast<int>(s);
                bendVertex = -1;
            }
        }
        if (bendVertex >= 0) {
            int v = bendVertex;
            int s0 = links[v][0], s1 = links[v][1];
            int a = other(s0, v), b = other(s1, v);
            // One segment now spans both neighbours. s0 is the smaller index, as links was filled
            // in ascending order, so erasing s1 does not shift it.
            mesh.segments[s0] = {a, b};
            mesh.segments.erase(mesh.segments.begin() + s1);
        } else if (mergeSegment >= 0) {
            auto [a, b] = mesh.segments[mergeSegment];
            // The busier end stays put; equal ends meet half-way.
            int keep = a, gone = b;
            if (links[b].size() > links[a].size()) std::swap(keep, gone);
            // Halves are cut off, so x = 3 and x = 6 meet at 4. When the ends differ, the busier
            // one keeps its place and its other strokes do not bend.
            if (links[a].size() == links[b].size()) {
                mesh.vertices[keep] = {(mesh.vertices[a].x + mesh.vertices[b].x) / 2,
                                       (mesh.vertices[a].y + mesh.vertices[b].y) / 2};
            }
            // The merged segment itself now starts and ends at keep; dedupeSegments removes it
            // below.
            for (auto& s : mesh.segments) {
                if (s.first == gone) s.first = keep;
                if (s.second == gone) s.second = keep;
            }
            // The moved vertex may now coincide with another one.
            for (size_t v = 0; v < mesh.vertices.size(); ++v) {
                // Two indices for one point would make joined strokes look separate when links are
                // counted, so such a vertex is folded into keep.
                if (static_cast<int>(v) == keep || mesh.vertices[v] != mesh.vertices[keep]) continue;
                for (auto& s : mesh.segments) {
                    if (s.first == static_cast<int>(v)) s.first = keep;
                    if (s.second == static_cast<int>(v)) s.second = keep;
                }
            }
        } else {
            // No step is possible, as in a mesh without segments, so the loop must end here even
            // if a limit is still exceeded.
            break;
        }
        // Duplicates go first, then overlaps caused by the moved lines are cut, and last the
        // vertices without segments are dropped so that the loop condition sees the true count.
        dedupeSegments(mesh);
        removeOverlaps(mesh);
        compactMesh(mesh);
    }
}

// Deletes the shortest segment until both limits hold. Unlike reduceMesh it does not rejoin what
// remains, so strokes can get gaps.
void trimMesh(GlyphMesh& mesh, size_t maxVertices, size_t maxSegments)
{
    while (mesh.segments.size() > maxSegments || mesh.vertices.size() > maxVertices) {
        size_t worst = 0;
        double shortest = 1e30;
        for (size_t s = 0; s < mesh.segments.size(); ++s) {
            const PointI& a = mesh.vertices[mesh.segments[s].first];
            const PointI& b = mesh.vertices[mesh.segments[s].second];
            // Length is measured in design units here, without the screen scaling of reduceMesh;
            // among equals the first one goes.
            double len = std::hypot(a.x - b.x, a.y - b.y);
            if (len < shortest) {
                shortest = len;
                worst = s;
            }
        }
        mesh.segments.erase(mesh.segments.begin() + static_cast<long>(worst));
        // The vertex count drops here, once a vertex has lost its last segment.
        compactMesh(mesh);
    }
}
