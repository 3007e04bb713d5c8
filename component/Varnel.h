#pragma once
// TVarnel: the 3D drawing control.
//
// It maps world points to its own pixels through its viewer and a world window
// MinX..MaxX x MinY..MaxY in the projected plane, and draws 3D moves, lines, polygons and text on
// its parent's surface. It keeps no picture: its owner redraws it whenever the screen needs it,
// each drawing starting with Clear.
//
// Projection of a world point P (every step in extended precision, in this order):
//   r = 1 / (Distance - I.P);  u = r (Jx Px + Jy Py);  v = r (K.P)
//   pixel = (trunc((u - MinX) Scale), trunc((MaxY - v) Scale)), truncated towards zero,
//   with Scale = min(Width / (MaxX - MinX), Height / (MaxY - MinY)).
// The window's corner (MinX, MaxY) lands on pixel (0, 0); y grows downwards; spare pixels lie at
// the right or at the bottom. Every projection sees the present viewer, window and size.
//
// Faults propagate as exceptions and abandon the drawing at the failing point: a point in the
// eye's plane gives EZeroDivide, a pixel coordinate outside 32 bits EInvalidOp, an overflow
// on the way EOverflow. A window setter that would make the window empty or inverted keeps the old
// value and shows a message box ("MinX should be smaller than MaxX"), as a control of the toolkit's
// own application does; with RaiseOnRefusal (which VarnelWidget sets for its control) it raises
// std::invalid_argument with that message instead, for a program that shows no boxes.
//
// The control owns its viewer, pen, brush and font; the setters copy into them.

#include "VarnelExport.h"

#include "Followers.h"
#include "GraphicControl.h"
#include "ColourMap.h"
#include "DepthBuffer.h"
#include "DepthRaster.h"
#include "MeshRenderer.h"
#include "MeshStyle.h"
#include "MeshView.h"
#include "PixelTarget.h"
#include "Point3D.h"
#include "ProjectionFilter.h"
#include "Viewer.h"

#include "Brush.h"
#include "FinePoint.h"
#include "Font.h"
#include "Pen.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace varnel {

class VARNEL_EXPORT TVarnel : public TGraphicControl {
public:
    // Window -100..100 in both directions, longitude and latitude 30, Size 1, Distance 1e20,
    // Zoom 1e-20 (an in effect parallel view at unit magnification), 100 x 100 pixels.
    explicit TVarnel(TComponent* owner = nullptr);
    ~TVarnel() override;

    // The control's own viewer: every projection sees its present parameters.
    TViewer& Viewer() { return viewer_; }
    const TViewer& Viewer() const { return viewer_; }
    // Copies the five parameters (not OnChange), updates the axes and invalidates the control.
    void SetViewer(const TViewer& value);

    // What the primitives draw with: text in Font, fills with Brush, lines and outlines with Pen;
    // change them in place, or copy a value in with the setter.
    TFont& Font() { return font_; }
    void SetFont(const TFont& value) { font_ = value; }
    TBrush& Brush() { return brush_; }
    void SetBrush(const TBrush& value) { brush_ = value; }
    TPen& Pen() { return pen_; }
    void SetPen(const TPen& value) { pen_ = value; }

    // The world window in the projected plane. A setter given the present value does nothing; a
    // value that is not finite raises EInvalidOp; one that would make its axis empty or inverted
    // is refused ("MinX should be smaller than MaxX", "MaxX should be greater than MinX", ...)
    // as TVarnel says. Otherwise the value is stored, the scale follows (EOverflow as SetWindow
    // says) and the window's followers run.
    Extended MinX() const { return minX_; }
    Extended MaxX() const { return maxX_; }
    Extended MinY() const { return minY_; }
    Extended MaxY() const { return maxY_; }
    void SetMinX(Extended value);
    void SetMaxX(Extended value);
    void SetMinY(Extended value);
    void SetMaxY(Extended value);
    // The whole window as one change: the four bounds stored together, then one notification of
    // the window's followers. An empty or inverted axis is refused with its setter's message box
    // ("MinX should be smaller than MaxX", "MinY should be smaller than MaxY") and nothing stored;
    // a scale that overflows raises EOverflow with the window stored, as the single setters do
    // (ScaleFor tells beforehand).
    void SetWindow(Extended minX, Extended maxX, Extended minY, Extended maxY);
    // The scale a window would have at the present size; EOverflow for a window too wide to
    // measure or too narrow for the pixels, EInvalidOp for a bound that is not finite.
    Extended ScaleFor(Extended minX, Extended maxX, Extended minY, Extended maxY) const;

    // Whether a refused window value raises std::invalid_argument instead of showing its message.
    bool RaiseOnRefusal() const { return raiseOnRefusal_; }
    void SetRaiseOnRefusal(bool value) { raiseOnRefusal_ = value; }

    // Runs callback after each stored change of the window while the subscription lives.
    [[nodiscard]] TFollowers::TSubscription FollowWindow(std::function<void()> callback)
    {
        return windowFollowers_.Add(std::move(callback));
    }

    // Pixels per projected unit, as last computed by UpdateScale.
    Extended Scale() const { return scale_; }
    // Recomputes the scale for the present window and size where either changed; EOverflow as
    // ScaleFor says.
    void UpdateScale();

    // The pixel of a world point.
    TPoint Project(const TPoint3D& P);

    // Erases the control: its parent's background shows again. Also makes later text
    // transparent until a polygon brings a solid brush onto the canvas.
    void Clear();

    // Moves the canvas's current position to P's pixel.
    void MoveTo3D(const TPoint3D& P);
    // A line with Pen from the current position to P's pixel, which becomes the current position.
    void LineTo3D(const TPoint3D& P);
    // A closed polygon through the points, outlined with Pen and filled with Brush. An empty one
    // draws nothing; nothing is drawn when any point fails to project.
    void Polygon3D(std::span<const TPoint3D> points);
    // UTF-8 text in Font from P1 in the direction of P2, rotated to match (to tenths of a degree,
    // truncated). Its background follows the canvas brush: clear after Clear, filled after a
    // polygon with a solid Brush. The current position moves to P1's pixel plus the text's width.
    void TextOut3D(const TPoint3D& P1, const TPoint3D& P2, std::string_view text);

    // MoveTo3D to the first point, then LineTo3D to each other one: the same pixels, the same
    // fault at the same point (the lines before it drawn), the same current position; faster.
    void Polyline3D(std::span<const TPoint3D> points);
    // The mesh in a style. Wireframe is exactly the lines of constant row, each a Polyline3D along
    // its row, then those of constant column, with Pen.
    // The other styles hide what lies behind the mesh's own cells (and, with DepthTest on, behind
    // whatever was drawn before); a point that cannot be projected (non-finite, in or behind the
    // eye's plane, beyond 32 bits) leaves out its cells and segments instead of raising. Where
    // the canvas cannot lend its pixels (a scaled or vector target) the filled styles are drawn
    // as polygons from far to near, and each line as the runs of it that show (dashes for the
    // hidden runs in HiddenDashed), each run one line of the canvas.
    void Mesh3D(const TMeshView& mesh, TMeshStyle style = TMeshStyle::Wireframe);

    // Depth testing, off by default (and then every primitive draws as without it). On, the
    // control keeps a depth buffer that Clear empties: polygon fills and filled meshes write it,
    // and every pixel of a line, a polygon or a mesh is kept only where it is not behind what is
    // there (a face's own lines show on it); text is drawn on top. Only for solid one-pixel pens
    // on a layer the canvas lends; otherwise the primitives draw as without depth.
    bool DepthTest() const { return depthTest_; }
    void SetDepthTest(bool value);
    // How many threads draw a large mesh (Mesh3D, every style but the depth-tested wireframe) on
    // a layer the canvas lends, each owning a band of the picture's rows: the same pixels, the
    // same faults after the same lines, whatever the count (the points are projected on the
    // calling thread). By default the cores the process may run on; 1 draws on the calling
    // thread alone, as does any count for a small mesh. A count outside 1 .. 256 raises
    // EInvalidOperation.
    int Threads() const { return renderer_.Threads(); }
    void SetThreads(int threads) { renderer_.SetThreads(threads); }
    // The colours of filled meshes, by height from the lowest point to the highest.
    TColourMap ColourMap() const { return colourMap_; }
    void SetColourMap(TColourMap value) { colourMap_ = value; }

protected:
    // A dashed outline while designing; nothing at run time.
    void Paint() override;

private:
    TBrush brush_;
    TFont font_;
    TPen pen_;
    TViewer viewer_;
    Extended minX_, maxX_, minY_, maxY_;
    Extended scale_ = 0;
    bool raiseOnRefusal_ = false;
    void Refuse(const char* message);
    TFollowers windowFollowers_;

    // Only the window setters write the window, and they clear the flag; the size is read at
    // every use, since the platform may resize the control behind our back.
    bool scaleCurrent_ = false;
    TPoint scaleSize_;

    // The projection through the constants the last checked projection read. Ready while the
    // viewer's generation and the size are those it saw (the window setters and a new Scale
    // forget the generation): then they are the very values the checked path would read.
    TProjectionFilter fast_;
    std::uint64_t constantsGeneration_ = NoGeneration;
    static constexpr std::uint64_t NoGeneration = ~std::uint64_t(0);
    bool FastReady() const { return constantsGeneration_ == viewer_.Generation() && Extent() == scaleSize_; }
    // constantsGeneration_ once fast_'s double filter is set up and usable, else NoGeneration:
    // the per-point path's one test of the constants.
    std::uint64_t filterGeneration_ = NoGeneration;

    void InvalidateScale();
    TPoint ProjectChecked(const TPoint3D& P);
    TPoint ProjectPoint(const TPoint3D& P);  // Project, inline into the per-point primitives
    TPoint ProjectRefused(const TPoint3D& P);  // the rest of Project, where the double filter gave no pixel
    std::uintptr_t lastPoint_ = 0;  // the address of the last MoveTo3D or LineTo3D point
    void Foresee(const TPoint3D& P);
    void LineTo3DAnyway(const TPoint3D& P);  // LineTo3D beyond its inline case
    std::vector<TPoint> polygon_;  // reused by Polygon3D

    // The batch primitives' projected points, reused; refused_ marks those the fast path left to
    // the per-point path.
    std::vector<TPoint> pixels_;
    std::vector<std::uint8_t> refused_;
    std::size_t ProjectMesh(const TMeshView& mesh);
    bool ResolveRefusals(const TMeshView& mesh);
    std::vector<std::uint32_t> kept_;  // the layer, while a one-pass wireframe may have to undo
    bool DrawWireframeInOnePass(const TMeshView& mesh, const TPixelTarget& target);
    std::vector<TDepthVertex> vertexRows_;  // two rows' vertices, for a depth-tested wireframe
    void DrawDepthTestedWireframe(const TMeshView& mesh, const TPixelTarget& target, bool columnLines);

    bool depthTest_ = false;
    TColourMap colourMap_ = TColourMap::Viridis;
    // The mesh styles that hide, depth and shading: fed the points projected here.
    TMeshRenderer renderer_;
    TDepthVertex lastVertex_{};  // the depth of the last MoveTo3D or LineTo3D point
    std::vector<TDepthVertex> vertices_;  // a depth-tested polygon's
    std::vector<std::uint8_t> valid_;
    std::vector<double> depthZ_;      // a mesh's points' I.P
    TDepthBuffer& DepthFor(const TPixelTarget& target) { return renderer_.DepthFor(target); }
    TDepthVertex DepthVertex(const TPoint3D& P, TPoint pixel) const;
    bool DepthLine(TPoint from, TPoint to, const TDepthVertex& a, const TDepthVertex& b);
    // A hiding style: the renderer draws, asking a TMeshRows for each row's points projected.
    class TMeshRows;
    void DrawMeshDepth(const TMeshView& mesh, TMeshStyle style);
    void DrawWireframe(const TMeshView& mesh, const TPixelTarget& target);
    template <class Index>
    void DrawProjectedLines(const TMeshView& mesh, int lines, int length, Index index);
};

}  // namespace varnel
