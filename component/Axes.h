#pragma once
// TAxes: a box around world bounds, with ticks at nice numbers, their labels, axis titles and
// optional grid lines, drawn into a TVarnel through its public primitives (MoveTo3D and LineTo3D
// with the control's pen slot, text with its canvas), so it reaches every target the control
// draws to.
//
// Units: bounds in world units; tick spacing, tick length and label rectangles in the canvas's
// pixels (origin top-left, y down; device pixels in HighResolution). Ownership: a value object
// that keeps no reference to a control or a mesh (SetBounds reads a mesh's points once); Draw and
// Layout work on the control they are given, in its present view.
//
// Placement, decided afresh at each drawing from the viewer's eye direction I:
//   - back panes: for each axis the face of the box whose outside faces away from the eye (the
//     minimum face when I's component along that axis is positive or zero, else the maximum);
//     their nine edges are drawn, with grid lines at the ticks when Grid is on. ClosedBox adds
//     the three edges around the corner nearest the eye; an edge with ticks is always drawn.
//   - ticks and labels: X's on the edge where Y is at its front face and Z at its back face (the
//     lower front edge, seen from above), Y's likewise; Z's on the one of the two vertical
//     silhouette edges that lies nearer the eye. Where a close eye (perspective) makes that edge
//     none of the box's outline, the outline's edge along that axis nearest the eye; an axis
//     with no edge on the outline, or whose edge projects shorter than 20 pixels (seen end on),
//     gets no ticks, labels or title. An axis is given about one tick per TickSpacing pixels of
//     its edge's projected length.
//   - labels: horizontal text (never rotated or mirrored), each rectangle wholly beyond the line
//     of its edge, on the side away from the box. Labels of one axis are thinned (every second,
//     third... tick) until none overlap; a label overlapping one of an earlier axis (X, then Y,
//     then Z) is dropped, and an axis left with one label keeps none (one number gives no
//     scale). Titles lie beyond their axis' labels at the edge's middle, moved further out while
//     they overlap another label, dropped after a few tries.
// The box spans the bounds, an axis with a single value widened as NiceTicks widens it.
// LabelOffset is added to world coordinates wherever a value is labelled: for data drawn moved by
// -offset (to turn about its centre), the ticks fall at nice numbers of the data's own coordinates.
//
// Hiding: lines are drawn with LineTo3D, so with the control's DepthTest on they are depth tested
// as any line (against the meshes drawn before them where the target lends no pixels: SVG, PDF,
// a smoothed layer); text goes on top. Without depth testing draw the axes before a mesh:
// everything but the text lies on the back panes or outside the box, so the mesh covers what it
// hides, on every target alike.
//
// Draw, Layout and AxisTicks keep the last ticks of each axis (a cache, by the values they
// depend on): one thread at a time per object.
//
// Faults: SetBounds refuses non-finite or inverted bounds, and a mesh without a finite point,
// with std::invalid_argument; Draw and Layout before any bounds raise EInvalidOperation; the
// control's projection faults propagate as from its own primitives.

#include "VarnelExport.h"

#include "MeshView.h"
#include "Point3D.h"
#include "Ticks.h"
#include "Varnel.h"

#include "Font.h"
#include "Pen.h"
#include "Types.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace varnel {

// A box in world units, as TAxes spans it.
struct VARNEL_EXPORT TBox {
    // Its lowest and highest X, Y and Z.
    Extended minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
};

// A label as laid out: its text and the canvas rectangle its cell covers.
struct VARNEL_EXPORT TAxisLabel {
    std::string text;    // a tick's number or the axis title, as drawn
    TRect rect;          // in the canvas's pixels, Right and Bottom exclusive
    int axis = 0;        // 0 X, 1 Y, 2 Z
    bool title = false;  // the axis title rather than a tick's number
};

class VARNEL_EXPORT TAxes {
public:
    // No bounds yet, titles "x", "y" and "z", no grid, an open box.
    TAxes();

    // The world bounds the box spans, none at first; non-finite or inverted bounds are refused.
    bool HasBounds() const { return hasBounds_; }
    const TBox& Bounds() const { return bounds_; }
    void SetBounds(const TBox& box);
    // The extent of the mesh's finite points (NaN and infinite ones skipped).
    void SetBounds(const TMeshView& mesh);

    // What the labels add to world coordinates (zero at first): data drawn moved by -offset keeps
    // its own numbers.
    const TPoint3D& LabelOffset() const { return labelOffset_; }
    void SetLabelOffset(const TPoint3D& offset);

    // Titles of X, Y and Z; empty ones are not drawn. "x", "y" and "z" at first.
    const std::string& Title(int axis) const { return titles_.at(std::size_t(axis)); }
    void SetTitle(int axis, std::string text) { titles_.at(std::size_t(axis)) = std::move(text); }

    // Grid lines at the ticks on the back panes, and the three edges around the corner nearest
    // the eye (a closed box); both off at first.
    bool Grid() const { return grid_; }
    void SetGrid(bool value) { grid_ = value; }
    bool ClosedBox() const { return closedBox_; }
    void SetClosedBox(bool value) { closedBox_ = value; }

    // The box's edges and ticks; black. The grid's lines; light grey. Labels' and titles' font.
    TPen& Pen() { return pen_; }
    TPen& GridPen() { return gridPen_; }
    TFont& Font() { return font_; }

    // Pixels along an edge per tick wanted (80), and the length of a tick mark (6).
    int TickSpacing() const { return tickSpacing_; }
    void SetTickSpacing(int pixels) { tickSpacing_ = pixels < 1 ? 1 : pixels; }
    int TickLength() const { return tickLength_; }
    void SetTickLength(int pixels) { tickLength_ = pixels < 0 ? 0 : pixels; }

    // The labels and titles Draw would draw now, in the order it draws them.
    std::vector<TAxisLabel> Layout(TVarnel& view) const;
    // The ticks each axis would get now; an axis seen end on has none.
    std::array<TTicks, 3> AxisTicks(TVarnel& view) const;
    // Draws the box, its ticks, labels and titles on the control, as it is viewed now.
    void Draw(TVarnel& view) const;

private:
    struct TPlan;
    TPlan Plan(TVarnel& view) const;
    // NiceTicks(lo, hi, wanted) for the axis, kept from the last call while its arguments hold: a
    // turn seldom changes them, and choosing ticks writes every label.
    std::shared_ptr<const TTicks> Ticks(std::size_t axis, double lo, double hi, int wanted) const;
    struct TTickMemo {
        double lo = 0, hi = 0;
        int wanted = 0;
        std::shared_ptr<const TTicks> ticks;
    };
    mutable std::array<TTickMemo, 3> tickMemo_;

    TBox bounds_;
    bool hasBounds_ = false;
    TPoint3D labelOffset_{};
    std::array<std::string, 3> titles_{"x", "y", "z"};
    bool grid_ = false;
    bool closedBox_ = false;
    TPen pen_;
    TPen gridPen_;
    TFont font_;
    int tickSpacing_ = 80;
    int tickLength_ = 6;
};

}  // namespace varnel
