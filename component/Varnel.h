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
//   pixel = (trunc((u - OriginX) Scale), trunc((OriginY - v) Scale)), truncated towards zero,
//   with Scale = min(Width / (MaxX - MinX), Height / (MaxY - MinY)).
// Unless the frame is fitted (FittedFrame), (OriginX, OriginY) is the window's corner (MinX, MaxY),
// which lands on pixel (0, 0); y grows downwards; spare pixels lie at the right or at the bottom.
// Every projection sees the present viewer, window and size.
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
#include <optional>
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
    // The projected point at the top-left corner of pixel (0, 0), as last computed by UpdateScale:
    // (MinX, MaxY) unless the frame is fitted.
    Extended OriginX() const { return originX_; }
    Extended OriginY() const { return originY_; }

    // The fitted frame, off by default (the mapping above then holds as stated). On, the window
    // sits in the middle of the pixels, the spare ones split evenly on either side (OriginX and
    // OriginY move out by half of them), at every size, an export's too. Scene bounds given, the
    // window is also chosen from them (FitWindow). Switching it on fits the window where bounds are
    // known.
    bool FittedFrame() const { return fittedFrame_; }
    void SetFittedFrame(bool value);
    // The box the scene occupies, in world units (low <= high in each coordinate, finite, else
    // EInvalidOperation); the program gives it, as nothing else knows what a whole scene holds. With
    // the frame fitted, giving it fits the window.
    void SetSceneBounds(const TPoint3D& low, const TPoint3D& high);
    bool HasSceneBounds() const { return hasSceneBounds_; }
    // Sets the window to the square about the projected origin that holds the projection of the
    // sphere about the world's origin through the bounds' farthest corner, widened by FrameMargin
    // on each side, as the present viewer (Size, Zoom, Distance) sees it. The view turns about the
    // origin and the sphere looks the same from every side, so that window holds the bounds at
    // every angle and stays as it is while the view turns (no breathing): bounds centred on the
    // origin (as the explorer moves its data) come out centred. Later changes of Size zoom as
    // usual. EInvalidOperation without bounds, or with the eye inside that sphere.
    void FitWindow();
    // The margin about the fitted sphere, a fraction of its radius; 0.05. Finite and not below 0,
    // else EInvalidOperation.
    Extended FrameMargin() const { return frameMargin_; }
    void SetFrameMargin(Extended value);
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
    // on a layer the canvas lends. Where it lends none (a vector file, a smoothed or scaled
    // layer), lines drawn with LineTo3D are cut to the runs that no cell of a mesh drawn before
    // lies in front of (each run one canvas line, a line with nothing in front drawn whole);
    // everything else draws as without depth.
    bool DepthTest() const { return depthTest_; }
    void SetDepthTest(bool value);
    // How many threads draw a large mesh (Mesh3D in the hiding and filled styles; a wireframe is
    // cheaper in one pass) on a layer the canvas lends, each owning a band of the picture's rows:
    // the same pixels, the same faults after the same lines, whatever the count (what the fast
    // projection refuses is projected on the calling thread, in the mesh's order). By default
    // every core the process may run on (TMeshRenderer::Cores()); 1 draws on the calling thread
    // alone, as any count does for a small mesh (under 2^16 points). A count outside 1 .. 256
    // raises EInvalidOperation.
    int Threads() const { return renderer_.Threads(); }
    void SetThreads(int threads) { renderer_.SetThreads(threads); }
    // The colours of filled meshes, by height from the lowest point to the highest.
    TColourMap ColourMap() const { return colourMap_; }
    void SetColourMap(TColourMap value) { colourMap_ = value; }
    // How filled meshes are coloured (see TMeshShading): Flat by default. Smooth works out the
    // height and the light at each point and blends them across each triangle on a layer the
    // canvas lends; where it lends none, each cell is one polygon in the mean of its corners'.
    TMeshShading Shading() const { return shading_; }
    void SetShading(TMeshShading value) { shading_ = value; }

    // Picking: the world point seen at the centre of a pixel, in the canvas's pixels (as Extent
    // counts them: device pixels with HighResolution). PointOnPlane solves the projection's
    // equations for the point on the plane Normal.P = Offset, in extended precision, so that the
    // point projects back to the pixel; nullopt where the line of sight runs along the plane, or
    // meets it behind the eye or beyond the number range.
    std::optional<TPoint3D> PointOnPlane(TPoint pixel, const TPlane& plane);
    // The point of the nearest surface at the pixel as the last mesh left its depth: a hiding or
    // filled style, or any style with DepthTest on (that depth holding what else was drawn too),
    // on a layer the canvas lends. That is the point on the plane of the pixel's depth (I.P), on
    // the frontmost cell drawn there. nullopt where the pixel shows no surface or lies outside,
    // when the last mesh left no depth (Wireframe without DepthTest, a vector target), after
    // Clear, and once the viewer, the window or the size differ from the drawing's. Cheap: one
    // read and one small solve.
    std::optional<TPoint3D> PickMesh(TPoint pixel);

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
    Extended originX_ = 0, originY_ = 0;
    bool fittedFrame_ = false;
    bool hasSceneBounds_ = false;
    TPoint3D sceneLow_{}, sceneHigh_{};
    Extended frameMargin_ = Extended(5) / 100;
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
    // FastReady on the surface's own pixels, which needs no call (false where FastReady must ask).
    bool PlainFastReady() const
    {
        return constantsGeneration_ == viewer_.Generation() && plainExtent_ && Extent() == scaleSize_;
    }

    void InvalidateScale();

    // What picking reads of the last mesh: the depth it left (null for none) and the projection
    // it was drawn with. The mesh drawing calls KeepMeshForPicking once it knows its depth.
    struct TPickSource {
        const TDepthBuffer* depth = nullptr;
        std::uint64_t generation = 0;
        TPoint size;
        Extended originX = 0, originY = 0, scale = 0;
    };
    TPickSource pickSource_;
    void KeepMeshForPicking(const TDepthBuffer* depth);
    TPoint ProjectChecked(const TPoint3D& P);
    TPoint ProjectPoint(const TPoint3D& P);  // Project, inline into the per-point primitives
    TPoint ProjectBeyondBox(const TPoint3D& P);  // ProjectPoint beyond the box's filter
    // Whether the per-point primitives take the box's AVX2 filter (the CPU has it), and those
    // primitives compiled for it (x86-64 only).
    bool perPointAvx2_ = TProjectionFilter::BestKernel() == TProjectionFilter::Kernel::Avx2;
    TPoint ProjectPointAvx2(const TPoint3D& P);
    TPoint ProjectAvx2(const TPoint3D& P);
    void MoveTo3DAvx2(const TPoint3D& P);
    void LineTo3DAvx2(const TPoint3D& P);
    // LineTo3D where the box's filter leaves P undecided or is not ready: out of line, so that
    // the inline way needs no stack frame.
    void LineTo3DBeyondBox(const TPoint3D& P);
    std::uintptr_t lastPoint_ = 0;  // the address of the last MoveTo3D or LineTo3D point
    void Foresee(const TPoint3D& P);
    void DepthLineTo(const TPoint3D& P, TPoint p);  // LineTo3D with the depth test on; p is P's pixel
    std::vector<TPoint> polygon_;  // reused by Polygon3D
    std::vector<std::ptrdiff_t> outline_;  // a depth-tested polygon's outline pixels, reused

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
    TMeshShading shading_ = TMeshShading::Flat;
    // The mesh styles that hide, depth and shading: fed the points projected here.
    TMeshRenderer renderer_;
    TDepthVertex lastVertex_{};  // the depth of the last MoveTo3D or LineTo3D point
    std::vector<TDepthVertex> vertices_;  // a depth-tested polygon's
    std::vector<std::uint8_t> valid_;
    std::vector<double> depthZ_;      // a mesh's points' I.P
    TDepthBuffer& DepthFor(const TPixelTarget& target) { return renderer_.DepthFor(target); }
    TDepthVertex DepthVertex(const TPoint3D& P, TPoint pixel) const;
    bool DepthLine(TPoint from, TPoint to, const TDepthVertex& a, const TDepthVertex& b);
    // Polygon3D's fill on a smoothed layer with depth testing (polygon_ and vertices_ set).
    void SmoothDepthPolygon(const TPixelTarget& target);
    // A hiding style: the renderer draws, asking a TMeshRows for each row's points projected.
    class TMeshRows;
    void DrawMeshDepth(const TMeshView& mesh, TMeshStyle style);
    // Where the canvas lends no pixels, with DepthTest on, a line's runs in front of the depth the
    // last hiding mesh kept (TMeshRenderer::KeptDepth) drawn as canvas lines with Pen (false,
    // nothing drawn, where no depth hides any of its pixels).
    bool DepthLineVector(TPoint from, TPoint to, const TDepthVertex& a, const TDepthVertex& b);
    void DrawWireframe(const TMeshView& mesh, const TPixelTarget& target);
    template <class Index>
    void DrawProjectedLines(const TMeshView& mesh, int lines, int length, Index index);
};

}  // namespace varnel
