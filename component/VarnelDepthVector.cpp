// TVarnel's hiding mesh lines where the canvas cannot lend its pixels (a vector file, a scaled or
// smoothed layer): each segment's pixels are decided against the mesh's own cells as on a layer,
// and each run of drawn pixels goes to the canvas as one line, so that a vector picture holds the
// visible parts of the lines as lines, and a line that shows whole is drawn whole.
#include "Varnel.h"

#include "Canvas.h"
#include "DepthRaster.h"
#include "DirectLine.h"
#include "Exceptions.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Past this many pixels the depth (8 bytes a pixel) would take more than half a gigabyte, and past
// this many a side the walk's coordinates (26.6 fixed point) would overflow.
constexpr std::int64_t LargestDepth = std::int64_t(1) << 26;
constexpr int LargestSide = 1 << 24;

struct Walked {
    int x, y;
    bool drawn;
};

// Whether b is a's pixel or one of its eight neighbours.
bool Beside(TPoint a, TPoint b)
{
    return std::uint64_t(std::int64_t(b.X) - a.X + 1) <= 2u && std::uint64_t(std::int64_t(b.Y) - a.Y + 1) <= 2u;
}

}  // namespace

void TVarnel::PrepareMeshLinesVector(const TMeshView& mesh)
{
    const TPoint extent = Extent();
    const int width = std::max(extent.X, 0), height = std::max(extent.Y, 0);
    if (std::int64_t(width) * height > LargestDepth || width > LargestSide || height > LargestSide)
        throw EOutOfResources("Not enough memory for the depth of a picture of " + std::to_string(width) + " x "
                              + std::to_string(height) + " pixels");
    TDepthBuffer& depth = scratchDepth_;
    depth.Reset(width, height);
    const std::size_t columns = std::size_t(mesh.columns), count = std::size_t(mesh.rows) * columns;
    // The cells' depth and each segment's lift, as the layer's drawing finds them (see there).
    lifts_.assign(2 * count, 0.0f);
    float* const lifts = lifts_.data();
    auto bound = [](float& lift, double slope) {
        const float half = float(0.5 * slope);
        lift = lift > 0 && half > 0 ? std::min(lift, half) : std::max(lift, half);
    };
    ForValidCells(mesh.rows, mesh.columns, valid_.data(), [&](std::size_t a, std::size_t b, std::size_t d, std::size_t e) {
        const TDepthVertex &A = vertices_[a], &B = vertices_[b], &D = vertices_[d], &E = vertices_[e];
        const double ex = E.x - A.x, ey = E.y - A.y;
        const bool first = (B.x - A.x) * ey - (B.y - A.y) * ex != 0;
        const bool second = ex * (D.y - A.y) - ey * (D.x - A.x) != 0;
        const double s1 = first ? DepthTriangleOfValid(depth, nullptr, A, B, E, 0, 0) : 0;
        const double s2 = second ? DepthTriangleOfValid(depth, nullptr, A, E, D, 0, 0) : 0;
        bound(lifts[2 * a], s1);
        bound(lifts[2 * b + 1], s1);
        bound(lifts[2 * a + 1], s2);
        bound(lifts[2 * d], s2);
    });
}

void TVarnel::DrawMeshLinesVector(const TMeshView& mesh, bool dashed)
{
    TDepthBuffer& depth = scratchDepth_;
    const int width = depth.Width(), height = depth.Height();
    const std::size_t columns = std::size_t(mesh.columns), count = std::size_t(mesh.rows) * columns;
    const float* const lifts = lifts_.data();
    TCanvas& canvas = Canvas();
    std::vector<Walked> walked;
    // The last pixel a run ended on.
    TPoint inked{};
    bool anyInked = false;
    auto draw = [&](TPoint a, TPoint b) {
        canvas.MoveTo(a.X, a.Y);
        canvas.LineTo(b.X, b.Y);
        inked = b;
        anyInked = true;
    };
    // A segment's pixels decided in the walk's order (its dashes counted so), then its runs drawn
    // from its first point towards its last. A run from the first pixel in the picture starts at
    // the point itself, and one to the last ends there: runs through a point then join into one
    // path, and a segment cut at the picture's edge is cut by the canvas as a whole line would be.
    auto segment = [&](std::size_t from, std::size_t to, bool alongRow, int& dash, double raise) {
        if (!(valid_[from] & valid_[to]))
            return;
        walked.clear();
        auto plot = [&](int x, int y, double z, double raised) {
            ++dash;
            double& stored = depth.At(x, y);
            bool drawn = true;
            if (!(raised < stored))
                stored = std::max(stored, z);
            else
                drawn = dashed && dash / 4 % 2 == 0;
            walked.push_back({x, y, drawn});
        };
        const TPoint p = pixels_[from], q = pixels_[to];
        const TDepthVertex &a = vertices_[from], &b = vertices_[to];
        if (p == q) {
            // One pixel, at the nearer point's depth, with twice the lift (as on a layer).
            if (unsigned(p.X) < unsigned(width) && unsigned(p.Y) < unsigned(height)) {
                const double z = std::max(a.z, b.z);
                plot(p.X, p.Y, z, z + 2 * raise);
            }
        } else {
            const TLineDepth line(a, b);
            bool walkedBack;
            if (Beside(p, q)) {
                walkedBack = ForLinePixels(width, height, p, q, [&](int x, int y) {
                    const double z = line.At(x, y);
                    plot(x, y, z, z + raise);
                });
            } else {
                // Several pixels: raised by how far the faces climb to a pixel's centre where that
                // is more than the lift.
                TFaceRise faces(a.x, a.y, a.z, b.x, b.y, b.z);
                AddMeshSegmentFaces(faces, from, from / columns, from % columns, alongRow, std::size_t(mesh.rows),
                                    columns, valid_.data(), [this](std::size_t k, double& x, double& y, double& z) {
                                        x = vertices_[k].x, y = vertices_[k].y, z = vertices_[k].z;
                                    });
                walkedBack = ForLinePixels(width, height, p, q, [&](int x, int y) {
                    const double t = line.Place(x, y), z = line.AtPlace(t);
                    double raised = z + raise;
                    if (raised < depth.At(x, y))
                        raised = z + std::max(raise, faces.Rise(line, x, y, t, z));
                    plot(x, y, z, raised);
                });
            }
            if (walkedBack)
                std::reverse(walked.begin(), walked.end());
        }
        const std::size_t n = walked.size();
        for (std::size_t i = 0; i < n;) {
            if (!walked[i].drawn) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j + 1 < n && walked[j + 1].drawn)
                ++j;
            TPoint a{walked[i].x, walked[i].y}, b{walked[j].x, walked[j].y};
            if (i == 0)
                a = p;
            if (j + 1 == n)
                b = q;
            if (a == b) {
                // A line of no length leaves no mark on a painter (Qt's and PDF viewers'): a lone
                // pixel joins the last run if that ended beside it, or takes in its neighbour
                // along the segment.
                if (anyInked && Beside(inked, a)) {
                    if (inked != a)
                        draw(inked, a);
                    i = j + 1;
                    continue;
                }
                if (j + 1 < n)
                    b = {walked[j + 1].x, walked[j + 1].y};
                else if (i > 0)
                    a = {walked[i - 1].x, walked[i - 1].y};
                else
                    b = {a.X == std::numeric_limits<int>::max() ? a.X - 1 : a.X + 1, a.Y};
            }
            draw(a, b);
            i = j + 1;
        }
    };
    // Line by line, rows then columns, so that a line that shows whole is one stroke.
    for (std::size_t first = 0; first < count; first += columns) {
        int dash = 0;
        for (std::size_t k = first; k + 1 < first + columns; ++k)
            segment(k, k + 1, true, dash, lifts[2 * k]);
    }
    for (std::size_t c = 0; c < columns; ++c) {
        int dash = 0;
        for (std::size_t k = c; k + columns < count; k += columns)
            segment(k, k + columns, false, dash, lifts[2 * k + 1]);
    }
}
