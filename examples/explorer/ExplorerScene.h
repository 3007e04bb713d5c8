#pragma once
// ExplorerScene: what the explorer's views draw, without any window: the built-in surface or a
// data file's grid, the mesh style, the depth test, the axes and the colour bar. ExplorerWindow
// draws its four views from one; the export command draws the large view's picture from one and a
// single view, so that writing a file builds no window, menu or icon.
//
// A data file is drawn in its own units and turns about the centre of its bounding box: the points
// are moved by minus that centre, except where the centre lies within a tenth of the box's
// half-diagonal of the origin (data about the origin, such as the built-in surface written to a
// file, keeps its coordinates to the last bit and turns about the origin). Holes (points with a
// NaN) are left out in every style.

#include "Axes.h"
#include "ColourBar.h"
#include "DataFile.h"
#include "Grid.h"
#include "MeshStyle.h"
#include "Point3D.h"

#include <memory>
#include <string>
#include <vector>

class QWidget;
namespace varnel {
class TVarnel;
class VarnelWidget;
}

using namespace varnel;

// What a file gave, as the views draw it.
struct ExplorerData {
    TGrid grid;              // moved by -centre
    TPoint3D centre{};       // where the data turns, in the file's coordinates
    TPoint3D low{}, high{};  // the bounds of the points that are not holes, once moved
    bool holes = false;
};

class ExplorerScene {
public:
    ExplorerScene();
    ~ExplorerScene();

    // The built-in surface: density points a side (at least 2, else std::invalid_argument and
    // nothing changes). The style and depth test apply to whatever is shown, drawn as one mesh.
    void SetSurface(int density, TMeshStyle style, bool depthTest);
    void SetAxesShown(bool shown) { axesShown_ = shown; }
    int Density() const { return density_; }
    TMeshStyle Style() const { return style_; }
    bool DepthTest() const { return depthTest_; }
    bool AxesShown() const { return axesShown_; }

    // The file's grid as the views draw it: moved to the centre given (a reload keeps the one the
    // file was opened with), or else to one chosen from its bounds. Raises EInOutError for data
    // reaching too far for the views; name is the file's in that message.
    static std::unique_ptr<ExplorerData> Prepare(TGrid grid, const TPoint3D* centre, const std::string& name);
    // In place of what is shown; null shows the built-in surface again.
    void SetData(std::unique_ptr<ExplorerData> data);
    const ExplorerData* Data() const { return data_.get(); }

    // The whole picture; the colour bar only where asked for (the large view) and the style fills.
    void Draw(TVarnel& target, bool colourBar) const;
    // The box of what is shown (the file's points but holes, moved by -centre, or the surface).
    TBox ShownBounds() const;
    // The box the views are framed to: ShownBounds for a file; for the built-in surface its box at
    // 31 points a side whatever the density, so that a change of density keeps every view's window.
    TBox FrameBounds() const;

private:
    void DrawAxes(TVarnel& target) const;
    void DrawColourBar(TVarnel& target) const;

    int density_ = 31;
    TMeshStyle style_ = TMeshStyle::Wireframe;
    bool depthTest_ = false;
    bool axesShown_ = true;
    std::vector<TPoint3D> surface_;  // density_ x density_ points over the demo's square
    TBox surfaceBounds_;             // surface_'s
    std::unique_ptr<ExplorerData> data_;
    // Kept from frame to frame for what they keep while nothing they show changes.
    mutable TAxes axes_;
    mutable TColourBar colourBar_;
};

// The explorer's views: the large one, then along X, along Y and from above.
enum class ExplorerDirection { Main, AlongX, AlongY, FromAbove };

// A view with the explorer's background.
VarnelWidget* MakeExplorerView(QWidget* parent);
// The view turned to its direction at Size 1, its window fitted to the scene's FrameBounds (the
// widget's fitted frame: the sphere about the origin through the box's corners, centred in the
// view at any aspect, the same from every direction). Its home is left to the caller: views linked by zoom are all framed first.
void FrameExplorerView(VarnelWidget& view, ExplorerDirection direction, const ExplorerScene& scene);
