#pragma once
// What the benchmarks share: controls placed as the demo places them, meshes of the demo's
// surface at any density, and the segments a mesh draws.

#include "Scenes.h"
#include "Support.h"
#include "UVarnel.h"
#include "WinControl.h"

#include <QCoreApplication>

#include <cstdint>
#include <memory>
#include <vector>

using namespace varnel;

namespace bench {

using ::PlacedView;  // the tests' fixture: a control in a parent container

using ::GraphView;

// Returns to the event loop, as the end of one handled event does (the canvas then releases its
// drawing context).
inline void EndOfEvent() { QCoreApplication::processEvents(); }

// Side x side points of the demo's surface over -3..3 (side odd): the grid's own points at 31.
class Mesh {
public:
    explicit Mesh(int side) : side_(side), points_(std::size_t(side) * std::size_t(side))
    {
        const int half = (side - 1) / 2;
        const Extended step = Extended(6) / (side - 1);
        for (int i = -half; i <= half; ++i)
            for (int j = -half; j <= half; ++j) {
                const Extended x = step * i, y = step * j;
                points_[Index(i + half, j + half)] = Point3D(x, y, Extended(4) / 10 * SurfaceHeight(x, y));  // 0.4L
            }
    }

    int Side() const { return side_; }
    // Both indices from 0 to Side() - 1, i along X.
    const TPoint3D& operator()(int i, int j) const { return points_[Index(i, j)]; }
    // Segments one drawing makes: Side lines of Side - 1 segments, both ways.
    std::int64_t Segments() const { return 2 * std::int64_t(side_) * (side_ - 1); }

    // The points as a mesh: row i, column j.
    TMeshView View() const { return TMeshView::Packed(points_.data(), side_, side_); }

    // In DrawGraph's order: lines of constant X, then lines of constant Y.
    void Draw(TVarnel& target) const { DrawMeshLines(target, *this, 0, side_ - 1); }

private:
    std::size_t Index(int i, int j) const { return std::size_t(i) * std::size_t(side_) + std::size_t(j); }
    int side_;
    std::vector<TPoint3D> points_;
};

struct Segment {
    TPoint from, to;
};

// The pixel segments a mesh draws on a control, projected once.
inline std::vector<Segment> ProjectedSegments(const Mesh& mesh, TVarnel& view)
{
    std::vector<Segment> segments;
    segments.reserve(std::size_t(mesh.Segments()));
    const int n = mesh.Side();
    for (int i = 0; i < n; ++i)
        for (int j = 1; j < n; ++j)
            segments.push_back({view.Project(mesh(i, j - 1)), view.Project(mesh(i, j))});
    for (int j = 0; j < n; ++j)
        for (int i = 1; i < n; ++i)
            segments.push_back({view.Project(mesh(i - 1, j)), view.Project(mesh(i, j))});
    return segments;
}

}  // namespace bench
