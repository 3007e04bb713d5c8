#include "ExplorerScene.h"

#include "Canvas.h"
#include "ColourBar.h"
#include "DemoSurface.h"
#include "MeshWithHoles.h"
#include "Varnel.h"
#include "VarnelWidget.h"

#include <QPalette>
#include <QString>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace varnel;

namespace {

constexpr TColor Background = 0x10204A;
constexpr TColor AxisColor = 0xFFD040;
constexpr TColor GridColor = 0x3A4A78;  // a grid that stays behind the data on the dark background
constexpr TColor MeshColor = clWhite;

struct Direction {
    Extended longitude, latitude;
};
// In ExplorerDirection's order.
constexpr Direction Directions[] = {{21, 18}, {0, 0}, {90, 0}, {0, 90}};
// Data reaching further from its centre would come near the viewer's Distance (1e20), where the
// projection stops being the parallel one the views show.
constexpr double FarthestData = 1e15;

bool IsFilled(TMeshStyle style) { return style == TMeshStyle::Filled || style == TMeshStyle::FilledWireframe; }

// The strip of the colour bar at the right of a canvas of the given extent: a third of its height
// (at least 60 pixels where there is room), labels beside it within the canvas.
TRect ColourBarStrip(TPoint extent)
{
    const int height = std::min(std::max(extent.Y / 3, 60), extent.Y - 40);
    const int top = (extent.Y - height) / 2;
    return {extent.X - 62, top, extent.X - 50, top + height};
}

// Moves the grid by -centre (a zero centre leaves every bit as it is) and finds its bounds,
// holes left out.
void Measure(ExplorerData& data)
{
    const TPoint3D c = data.centre;
    const bool move = c.X != 0 || c.Y != 0 || c.Z != 0;
    bool first = true;
    data.holes = false;
    for (TPoint3D& p : data.grid.points) {
        if (IsHole(p)) {
            data.holes = true;
            continue;
        }
        if (move)
            p = Point3D(p.X - c.X, p.Y - c.Y, p.Z - c.Z);
        if (first) {
            data.low = data.high = p;
            first = false;
        }
        data.low = Point3D(std::min(data.low.X, p.X), std::min(data.low.Y, p.Y), std::min(data.low.Z, p.Z));
        data.high = Point3D(std::max(data.high.X, p.X), std::max(data.high.Y, p.Y), std::max(data.high.Z, p.Z));
    }
}

// The distance from the origin to the box's farthest corner.
double ReachOf(const TPoint3D& low, const TPoint3D& high)
{
    auto out = [](Extended a, Extended b) { return double(std::max(Math::Abs(a), Math::Abs(b))); };
    return std::hypot(out(low.X, high.X), out(low.Y, high.Y), out(low.Z, high.Z));
}

}  // namespace

ExplorerScene::ExplorerScene() { SetSurface(density_, style_, depthTest_); }

ExplorerScene::~ExplorerScene() = default;

void ExplorerScene::SetSurface(int density, TMeshStyle style, bool depthTest)
{
    if (density < 2)
        throw std::invalid_argument("A surface needs at least 2 points a side, not " + std::to_string(density));
    if (density != density_ || surface_.empty()) {
        surface_ = DemoSurface(density);
        TAxes measure;
        measure.SetBounds(TMeshView::Packed(surface_.data(), density, density));
        surfaceBounds_ = measure.Bounds();
    }
    density_ = density;
    style_ = style;
    depthTest_ = depthTest;
}

std::unique_ptr<ExplorerData> ExplorerScene::Prepare(TGrid grid, const TPoint3D* centre, const std::string& name)
{
    auto data = std::make_unique<ExplorerData>();
    data->grid = std::move(grid);
    if (centre)
        data->centre = *centre;
    Measure(*data);
    if (!centre) {
        const TPoint3D& a = data->low;
        const TPoint3D& b = data->high;
        const TPoint3D middle = Point3D(a.X / 2 + b.X / 2, a.Y / 2 + b.Y / 2, a.Z / 2 + b.Z / 2);
        const double halfDiagonal = std::hypot(double(b.X - a.X), double(b.Y - a.Y), double(b.Z - a.Z)) / 2;
        // Data about the origin keeps its coordinates to the last bit.
        if (std::hypot(double(middle.X), double(middle.Y), double(middle.Z)) > halfDiagonal / 10) {
            data->centre = middle;
            Measure(*data);
        }
    }
    const double reach = ReachOf(data->low, data->high);
    if (!(reach <= FarthestData))
        throw EInOutError(name + ": the data reach " + QString::number(reach, 'g', 3).toStdString()
                          + " from their centre, more than the views show (" + QString::number(FarthestData, 'g', 3).toStdString()
                          + ")");
    return data;
}

void ExplorerScene::SetData(std::unique_ptr<ExplorerData> data) { data_ = std::move(data); }

void ExplorerScene::Draw(TVarnel& target, bool colourBar) const
{
    target.Clear();
    target.SetDepthTest(depthTest_);
    // The axes first: all but their labels lie on the back panes, which the data then cover.
    if (axesShown_)
        DrawAxes(target);
    target.Pen().SetColor(MeshColor);
    if (data_)
        DrawMesh(target, data_->grid.View(), style_, data_->holes);
    else
        target.Mesh3D(TMeshView::Packed(surface_.data(), density_, density_), style_);
    if (axesShown_ && colourBar && IsFilled(style_))
        DrawColourBar(target);
}

TBox ExplorerScene::ShownBounds() const
{
    if (!data_)
        return surfaceBounds_;
    const TPoint3D& a = data_->low;
    const TPoint3D& b = data_->high;
    return {a.X, b.X, a.Y, b.Y, a.Z, b.Z};
}

TBox ExplorerScene::FrameBounds() const
{
    if (data_)
        return ShownBounds();
    if (density_ == 31)
        return surfaceBounds_;
    static const TBox surface = [] {
        const std::vector<TPoint3D> points = DemoSurface(31);
        TAxes measure;
        measure.SetBounds(TMeshView::Packed(points.data(), 31, 31));
        return measure.Bounds();
    }();
    return surface;
}

void ExplorerScene::DrawAxes(TVarnel& target) const
{
    TAxes& axes = axes_;
    axes.SetBounds(ShownBounds());
    axes.SetLabelOffset(data_ ? data_->centre : TPoint3D{});  // the file's own numbers, not the moved ones
    axes.SetGrid(true);
    axes.Pen().SetColor(AxisColor);
    axes.GridPen().SetColor(GridColor);
    axes.Font() = target.Font();
    axes.Font().SetColor(AxisColor);
    axes.Draw(target);
}

void ExplorerScene::DrawColourBar(TVarnel& target) const
{
    const TBox box = ShownBounds();
    TFont font = target.Font();
    target.Pen().SetColor(AxisColor);
    target.Font().SetColor(AxisColor);
    // The filled cells' colours span the heights of the points drawn, as the bar does, labelled
    // in the file's heights.
    const Extended shift = data_ ? data_->centre.Z : Extended(0);
    colourBar_.Draw(target, target.ColourMap(), double(box.minZ + shift), double(box.maxZ + shift),
                    ColourBarStrip(target.Extent()), "z");
    target.Font() = font;
    target.Pen().SetColor(MeshColor);
}

VarnelWidget* MakeExplorerView(QWidget* parent)
{
    auto* view = new VarnelWidget(parent);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(int(Background >> 16), int(Background >> 8 & 0xFF), int(Background & 0xFF)));
    view->setPalette(palette);
    return view;
}

void FrameExplorerView(VarnelWidget& view, ExplorerDirection direction, const ExplorerScene& scene)
{
    TViewer& viewer = view.control().Viewer();
    const Direction& d = Directions[static_cast<int>(direction)];
    viewer.SetLongitude(d.longitude);
    viewer.SetLatitude(d.latitude);
    viewer.SetSize(1);
    const TBox box = scene.FrameBounds();
    view.setSceneBounds(Point3D(box.minX, box.minY, box.minZ), Point3D(box.maxX, box.maxY, box.maxZ));
}
