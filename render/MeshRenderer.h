#pragma once
// TMeshRenderer: draws meshes that are already projected, in the styles that hide (hidden-line,
// hidden-dashed, filled, filled with wireframe) and the plain wireframe of a mesh whose every
// point has its pixel, and keeps the depth buffer that depth-tested drawing shares.
//
// It knows nothing of world points or viewers: its owner projects (TProjectedMesh holds the
// results, TMeshProjection fills them in when asked) and hands it the eye's direction for the
// light. Pixels are the canvas's, y growing downwards; depth is I.P in world units (larger is
// nearer the eye), as in TDepthBuffer. The renderer owns its scratch state and its depth buffers;
// the canvas, the projection and the arrays stay its caller's. One renderer serves one control,
// on the thread that draws it.

#include "RenderExport.h"

#include "ColourMap.h"
#include "DepthBuffer.h"
#include "DepthRaster.h"
#include "MeshStyle.h"

#include "FinePoint.h"
#include "Pen.h"
#include "PixelTarget.h"
#include "Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace varnel {

class TBandPool;
class TCanvas;
class TCellLight;
class TCoverage;
struct TCoverageEdge;

// A mesh of rows x columns points as projected, point (row, column) at row * columns + column:
// its pixels, depths (I.P) and validity (1: the point is drawn, 0: left out with its cells and
// segments). TMeshProjection::ProjectRow writes a row of them; the arrays are the caller's.
struct VARNEL_RENDER_EXPORT TProjectedMesh {
    int rows = 0, columns = 0;        // the mesh's size in points
    TPoint* pixels = nullptr;         // each point's pixel
    double* depths = nullptr;         // each point's I.P
    std::uint8_t* valid = nullptr;    // 1 where the point is drawn
};

// The projection behind a TProjectedMesh, as the renderer asks for it.
class VARNEL_RENDER_EXPORT TMeshProjection {
public:
    virtual ~TMeshProjection() = default;
    // Projects row `row` into the mesh's arrays. Where points is not null, also each valid point's
    // x, y, z in double (three a point, at 3 * column), the range low..high widened by their z.
    virtual void ProjectRow(int row, double* points, double& low, double& high) = 0;
    // ProjectRow for rows first .. end - 1 without points, leaving out for FinishRows the points
    // its fast path cannot take; range as a non-null points is for ProjectRow. Several threads may
    // call it at once, each for rows of its own.
    virtual void ProjectRows(int first, int end, bool range, double& low, double& high) const = 0;
    // The points ProjectRows left, on the thread that owns the projection, in the mesh's order;
    // true where it made any of them valid.
    virtual bool FinishRows(bool range, double& low, double& high) = 0;
    // Point k's x, y, z in double as ProjectRow's points have them, for a valid point: what a
    // layer's cells are lit by when they are drawn by several threads, which may call it at once.
    virtual void PointOf(std::size_t k, double* xyz) const = 0;
    // Point k's x, y, z, each rounded to double: what a vector picture's cells are lit by.
    virtual void RoundedPoint(std::size_t k, double* xyz) const = 0;
    // Where valid point k lies before its pixel is truncated, kept inside that pixel.
    virtual TFinePoint FinePosition(std::size_t k) const = 0;
};

// The eye as the renderer takes it: the viewer's I axis (towards the eye) and Distance, in double.
struct VARNEL_RENDER_EXPORT TMeshEye {
    double ix = 0, iy = 0, iz = 0;  // the I axis
    double distance = 0;            // the eye's distance from the origin along it
};

// How a hiding mesh is drawn.
struct VARNEL_RENDER_EXPORT TMeshLook {
    TMeshStyle style = TMeshStyle::HiddenLine;  // Wireframe draws as HiddenLine
    TColourMap colours = TColourMap::Viridis;  // of filled cells, by height
    TPen pen;          // the lines'
    bool depthTest = false;  // against the kept depth (DepthFor), else against the mesh alone
    TMeshShading shading = TMeshShading::Flat;  // of filled cells
};

class VARNEL_RENDER_EXPORT TMeshRenderer {
public:
    // Drawing on the calling thread alone.
    TMeshRenderer();
    ~TMeshRenderer();
    TMeshRenderer(const TMeshRenderer&) = delete;
    TMeshRenderer& operator=(const TMeshRenderer&) = delete;

    // How many threads draw a large mesh (Draw, DrawWireframe) in bands of pixel rows, each
    // band's pixels and depth its own, so that the picture is the same bytes whatever the count:
    // Cores() unless set; 1 draws on the calling thread alone, and so does any count for a small
    // mesh (under 2^16 points). The threads start at the first mesh that needs them. A count
    // outside 1 .. MostThreads raises EInvalidOperation.
    int Threads() const { return threads_; }
    void SetThreads(int threads);
    static constexpr int MostThreads = 256;
    // The cores the process may run on (its affinity), at most MostThreads.
    static int Cores();
    // How many bands a mesh of so many points is drawn in, on a picture so many rows high: 1
    // where it is drawn on the calling thread.
    int BandsFor(std::size_t points, int height) const;

    // A mesh in a hiding style on canvas, whose picture is extent pixels large. Where the canvas
    // lends its pixels, straight into them, every row projected when its cells are drawn; else the
    // cells as polygons from far to near and the lines' visible runs as canvas lines.
    // EOutOfResources where the depth or shading of the picture does not fit in memory.
    void Draw(TCanvas& canvas, TPoint extent, const TMeshLook& look, const TMeshEye& eye, const TProjectedMesh& mesh,
              TMeshProjection& projection);

    // The wireframe of a mesh whose every point has its pixel, in one colour: the lines of
    // constant row and of constant column (one colour gives the same pixels in any order).
    void DrawWireframe(const TPixelTarget& target, const TPoint* pixels, int rows, int columns, TColor colour);
    // The same wireframe antialiased on a smoothed layer's pixels (TCanvas::SmoothTarget): each
    // segment as TCoverage::PixelLine draws it, in the per-point lines' order (the lines of
    // constant row, then those of constant column), since blends in another order round otherwise.
    void DrawSmoothWireframe(const TPixelTarget& target, const TPoint* pixels, int rows, int columns, int penWidth,
                             TColor colour);
    // One row of such a wireframe: its segments, and those from the row above (null for the
    // first) down to it.
    static void DrawWireframeRow(const TPixelTarget& target, const TPoint* row, const TPoint* above, std::size_t columns,
                                 TColor colour);

    // The depth that depth-tested drawing keeps, sized to target's pixels: empty after
    // ForgetDepth or a change of size. EOutOfResources as TDepthBuffer::Reset says.
    TDepthBuffer& DepthFor(const TPixelTarget& target);
    // The kept depth starts again, empty, at its next use.
    void ForgetDepth() { depthCurrent_ = false; }
    // The depth buffer the last mesh drawn into a lent layer left (null after one drawn otherwise).
    const TDepthBuffer* MeshDepth() const { return meshDepth_; }
    // The kept depth where it is current and extent pixels large, else null: on a target that
    // lends no pixels, a hiding mesh drawn with depth testing leaves its cells' depth there, so
    // that later lines can be cut to what it does not hide.
    const TDepthBuffer* KeptDepth(TPoint extent) const
    {
        return depthCurrent_ && depth_.Width() == extent.X && depth_.Height() == extent.Y ? &depth_ : nullptr;
    }
    // A line on a canvas that lends no pixels, extent pixels large: its runs in front of the kept
    // depth as canvas lines with the canvas's pen; false, nothing drawn, where no kept depth hides
    // any of its pixels.
    bool DrawLineVector(TCanvas& canvas, TPoint extent, TPoint from, TPoint to, const TDepthVertex& a,
                        const TDepthVertex& b);

private:
    TDepthBuffer depth_;         // kept for depth-tested drawing
    bool depthCurrent_ = false;  // cleared by ForgetDepth: reset at the next use
    TDepthBuffer scratchDepth_;  // a mesh's own, without depth testing
    const TDepthBuffer* meshDepth_ = nullptr;  // what the last mesh on a layer drew into

    std::vector<TDepthVertex> vertices_;
    std::vector<float> lifts_;         // of a mesh's segments, on a target that lends no pixels
    std::vector<double> rowPoints_;    // the last two rows' points, x y z in double, for their cells' light
    std::vector<double> shadeHeight_;  // per pixel of a filled mesh: the height and light of the cell shown
    std::vector<std::uint16_t> shadeLight_;  // 0 where no cell was
    // Smooth shading: every point's light; on one thread the last four rows' points and the last
    // two rows of cells' normals, which SmoothRowLights turns into the lights of a row of points.
    std::vector<std::uint16_t> pointLights_;
    std::vector<double> smoothRows_;
    std::vector<double> smoothNormals_;
    void SmoothRowLights(const TProjectedMesh& mesh, const TCellLight& light, std::size_t row);
    std::vector<int> dashes_;          // pixels along each column line
    std::vector<TFinePoint> finePoints_;

    int threads_;
    std::unique_ptr<TBandPool> pool_;
    TBandPool& Pool();
    // The lowest and highest pixel row of each row's chunks of columns, over their valid points
    // (all, without validity): StartReach sizes them for bands threads, each of which then works
    // out its rows first .. end - 1 (ReachRows); SplitBands then leaves in bandTops_ bands of a
    // picture of size pixels that share the work of those chunks alike.
    void StartReach(const TProjectedMesh& mesh, int bands, TPoint size);
    void ReachRows(const TProjectedMesh& mesh, int band, int first, int end, TPoint size);
    void SplitBands(int bands, TPoint size);
    static constexpr int FewestRows = 8;  // a band's
    std::vector<int> reachLow_, reachHigh_;
    std::vector<std::int64_t> work_;     // each band's steps of work along the pixel rows
    std::vector<std::int64_t> rowWork_;  // the work of the rows down to each
    std::vector<int> bandTops_;          // each band's first row, then the picture's height
    std::vector<double> bandLows_, bandHighs_;  // the range of heights each band's rows of points found
    std::vector<double> halos_;    // the depth of the rows beside each band
    std::vector<int> bandDashes_;  // each band's counts along the column lines

    // The lines' pixels go to lineTarget where given (of target's size), else to target.
    void DrawOnLayer(TCanvas& canvas, const TPixelTarget& target, const TMeshLook& look, const TMeshEye& eye,
                     const TProjectedMesh& mesh, TMeshProjection& projection, const TPixelTarget* lineTarget = nullptr);
    // A hiding mesh on a smoothed layer (see MeshRendererSmooth.cpp): false, nothing drawn, where
    // the canvas lends no smoothed pixels or the pen is one the coverage does not draw.
    bool DrawSmooth(TCanvas& canvas, const TMeshLook& look, const TMeshEye& eye, const TProjectedMesh& mesh,
                    TMeshProjection& projection);
    // The lines the plain picture shows, as lineMask_ holds them, antialiased onto target.
    void DrawSmoothLines(const TPixelTarget& target, const TMeshLook& look, const TProjectedMesh& mesh);
    std::vector<std::uint32_t> lineMask_;  // a smoothed mesh's plain line pixels: not 0 where shown
    struct TSmoothWalked {
        int x, y;
        bool shown;
    };
    std::vector<TSmoothWalked> smoothWalk_;  // a segment's plain pixels, in order
    std::vector<std::uint8_t> lineCover_;    // the smoothed lines' (or outline's) cover of each pixel
    // The outline on screen of a smoothed filled mesh put over what the layer held before it.
    void DrawSmoothSilhouettes(const TPixelTarget& target, const TProjectedMesh& mesh);
    std::vector<std::uint32_t> under_;       // the layer before a smoothed filled mesh
    std::vector<std::int8_t> cellTurns_;     // how each cell's two triangles turn on screen
    std::vector<TCoverageEdge> silhouette_[2];  // the edges of the outlines of its triangles turning either way
    std::vector<std::uint8_t> backCover_;       // the cover of those turning the other way
    std::vector<std::uint32_t> plainRows_;   // two rows of its plain picture
    std::unique_ptr<TCoverage> coverage_;
    void DrawVector(TCanvas& canvas, TPoint extent, const TMeshLook& look, const TMeshEye& eye, const TProjectedMesh& mesh,
                    TMeshProjection& projection);
    // The lines where the canvas lends no pixels: Prepare rasterises the cells' depth at the
    // picture's size (EOutOfResources for a size too large for it), Draw then cuts each line to
    // its visible runs (hidden runs dashed if asked) and draws them as canvas lines with the
    // canvas's pen.
    void PrepareLinesVector(TPoint extent, const TProjectedMesh& mesh);
    // The cells' depth into the kept depth, at the picture's size (left out for one larger than a
    // depth buffer holds), for a mesh drawn with depth testing where the canvas lends no pixels.
    void KeepCellsDepth(TPoint extent, const TProjectedMesh& mesh);
    // The kept depth at width x height pixels, emptied where it was forgotten or of another size.
    TDepthBuffer& DepthOfSize(int width, int height);
    void DrawLinesVector(TCanvas& canvas, const TProjectedMesh& mesh, const TMeshProjection& projection, bool dashed);
    // The cells as polygons from far to near in their colours (by a cell's first corner); see
    // MeshRendererVector.cpp for what a vector target gets.
    void DrawCellsVector(TCanvas& canvas, TPoint extent, const TProjectedMesh& mesh, const TMeshProjection& projection,
                         const TMeshLook& look, const TMeshEye& eye, double low, double high);
    // Where each valid point lies, finer than its pixel where fine (else at its pixel's centre).
    void PrepareFinePoints(const TProjectedMesh& mesh, const TMeshProjection& projection, bool fine);
};

}  // namespace varnel
