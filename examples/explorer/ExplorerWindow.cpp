#include "ExplorerWindow.h"

#include "AtomicFile.h"
#include "Canvas.h"
#include "DemoSurface.h"
#include "Export.h"
#include "Navigation.h"
#include "Varnel.h"
#include "VarnelWidget.h"
#include "ViewState.h"

#include <QActionGroup>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <string>

using namespace varnel;

namespace {

constexpr TColor Background = 0x10204A;
constexpr TColor AxisColor = 0xFFD040;
constexpr TColor MeshColor = clWhite;

// Axes from the origin to 4 along X, Y and Z, each labelled at its end.
void DrawAxes(TVarnel& v)
{
    struct Axis {
        TPoint3D end;
        const char* label;
    };
    const Axis axes[] = {{Point3D(4, 0, 0), "X"}, {Point3D(0, 4, 0), "Y"}, {Point3D(0, 0, 4), "Z"}};
    v.Pen().SetColor(AxisColor);
    TFont font = v.Font();
    font.SetColor(AxisColor);
    v.Canvas().Font() = font;
    for (const Axis& a : axes) {
        v.MoveTo3D(Point3D(0, 0, 0));
        v.LineTo3D(a.end);
        // Upright whatever the direction, beside the axis's end.
        const TPoint p = v.Project(a.end);
        v.Canvas().TextOut(p.X + 3, p.Y - 6, a.label);
    }
}

VarnelWidget* MakeView(QWidget* parent, Extended longitude, Extended latitude)
{
    auto* view = new VarnelWidget(parent);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(int(Background >> 16), int(Background >> 8 & 0xFF), int(Background & 0xFF)));
    view->setPalette(palette);
    TVarnel& v = view->Control();
    v.Viewer().SetLongitude(longitude);
    v.Viewer().SetLatitude(latitude);
    view->SetWindow(-5, 5, -5, 5);
    view->Navigation().SetHome();
    return view;
}

}  // namespace

ExplorerWindow::ExplorerWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle("Varnel Explorer");
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    main_ = MakeView(splitter, 21, 18);
    main_->setMinimumSize(240, 240);

    auto* column = new QWidget(splitter);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(4, 4, 4, 4);
    struct AxisSetting {
        const char* caption;
        Extended longitude, latitude;
    };
    const AxisSetting settings[] = {{"Along X", 0, 0}, {"Along Y", 90, 0}, {"From above", 0, 90}};
    for (std::size_t k = 0; k < axes_.size(); ++k) {
        layout->addWidget(new QLabel(settings[k].caption, column));
        axes_[k] = MakeView(column, settings[k].longitude, settings[k].latitude);
        axes_[k]->setMinimumSize(120, 120);
        axes_[k]->Navigation().SetOrbitEnabled(false);
        layout->addWidget(axes_[k], 1);
        zoomLink_.Add(*axes_[k]);
    }
    zoomLink_.Add(*main_);
    splitter->addWidget(main_);
    splitter->addWidget(column);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);

    angles_ = new QLabel(this);
    statusBar()->addWidget(angles_);
    speed_ = new QLabel(this);
    statusBar()->addPermanentWidget(speed_);
    for (VarnelWidget* view : {axes_[0], axes_[1], axes_[2]})
        view->SetScene([this](TVarnel& target) { DrawSurface(target); });
    main_->SetScene([this](TVarnel& target) {
        QElapsedTimer clock;
        clock.start();
        DrawSurface(target);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        speed_->setText(QString("%1 ms a frame (%2 frames/s)").arg(ms, 0, 'f', 1).arg(1000 / std::max(ms, 0.1), 0, 'f', 0));
    });
    SetSurface(density_, style_, depthTest_);
    connect(main_, &VarnelWidget::viewChanged, this, &ExplorerWindow::ShowAngles);
    for (VarnelWidget* view : {main_, axes_[0], axes_[1], axes_[2]})
        connect(view, &VarnelWidget::drawFailed, this,
                [this](const QString& message) { statusBar()->showMessage("Drawing failed: " + message, 5000); });
    ShowAngles();
    BuildMenu();
    BuildSurfaceMenu();
    resize(1000, 700);
}

void ExplorerWindow::BuildMenu()
{
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Export...", QKeySequence(Qt::CTRL | Qt::Key_E), this, [this] {
        const QString name = QFileDialog::getSaveFileName(this, "Export Picture", "surface.png",
                                                          "PNG (*.png);;SVG (*.svg);;PDF (*.pdf)");
        if (name.isEmpty())
            return;
        try {
            ExportOptions options;
            options.background = TPictureBackground::Parent;
            options.scale = main_->devicePixelRatioF();
            main_->ExportPicture(name, options);
        } catch (const std::exception& error) {
            ShowProblem("The picture was not exported", error.what());
        }
    });
    file->addSeparator();
    file->addAction("&Quit", QKeySequence::Quit, this, &QWidget::close);

    QMenu* view = menuBar()->addMenu("&View");
    view->addAction("&Save View...", QKeySequence::Save, this, [this] {
        const QString name = QFileDialog::getSaveFileName(this, "Save View", "view.varnel", "Views (*.varnel)");
        if (name.isEmpty())
            return;
        try {
            SaveView(name);
        } catch (const std::exception& error) {
            ShowProblem("The view was not saved", error.what());
        }
    });
    view->addAction("&Restore View...", QKeySequence::Open, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, "Restore View", {}, "Views (*.varnel);;All files (*)");
        if (name.isEmpty())
            return;
        try {
            RestoreView(name);
        } catch (const std::exception& error) {
            ShowProblem("The view was not restored", error.what());
        }
    });
    view->addAction("R&eset View", QKeySequence(Qt::CTRL | Qt::Key_R), this, &ExplorerWindow::ResetView);
}

void ExplorerWindow::BuildSurfaceMenu()
{
    QMenu* menu = menuBar()->addMenu("&Surface");
    auto* densities = new QActionGroup(menu);
    for (const int density : {31, 101, 301, 1001}) {
        QAction* action = menu->addAction(QString("%1 × %1 points").arg(density), this,
                                          [this, density] { SetSurface(density, style_, depthTest_); });
        action->setCheckable(true);
        action->setChecked(density == density_);
        densities->addAction(action);
    }
    menu->addSeparator();
    struct Style {
        const char* name;
        TMeshStyle style;
        Qt::Key key;
    };
    const Style styles[] = {{"&Wireframe", TMeshStyle::Wireframe, Qt::Key_1},
                            {"&Hidden Lines", TMeshStyle::HiddenLine, Qt::Key_2},
                            {"Hidden Lines &Dashed", TMeshStyle::HiddenDashed, Qt::Key_3},
                            {"&Filled", TMeshStyle::Filled, Qt::Key_4},
                            {"Filled with W&ireframe", TMeshStyle::FilledWireframe, Qt::Key_5}};
    auto* group = new QActionGroup(menu);
    for (const Style& style : styles) {
        QAction* action = menu->addAction(style.name, QKeySequence(Qt::CTRL | style.key), this,
                                          [this, s = style.style] { SetSurface(density_, s, depthTest_); });
        action->setCheckable(true);
        action->setChecked(style.style == style_);
        group->addAction(action);
    }
    menu->addSeparator();
    QAction* depth = menu->addAction("&Depth Test", QKeySequence(Qt::CTRL | Qt::Key_D), this,
                                     [this](bool on) { SetSurface(density_, style_, on); });
    depth->setCheckable(true);
    depth->setChecked(depthTest_);
}

void ExplorerWindow::SetSurface(int density, TMeshStyle style, bool depthTest)
{
    if (density < 2)
        throw std::invalid_argument("A surface needs at least 2 points a side, not " + std::to_string(density));
    if (density != density_ || surface_.empty())
        surface_ = DemoSurface(density);
    density_ = density;
    style_ = style;
    depthTest_ = depthTest;
    for (VarnelWidget* view : {main_, axes_[0], axes_[1], axes_[2]})
        view->Redraw();
}

void ExplorerWindow::DrawSurface(TVarnel& target) const
{
    target.Clear();
    target.SetDepthTest(depthTest_);
    target.Pen().SetColor(MeshColor);
    target.Mesh3D(TMeshView::Packed(surface_.data(), density_, density_), style_);
    DrawAxes(target);
}

void ExplorerWindow::SaveView(const QString& fileName) const
{
    // Whole or not at all: a failed write leaves the old view file as it was.
    WriteFileAtomically(QFile::encodeName(fileName).toStdString(), ViewState::Of(main_->Control()).ToText(), "the view");
}

void ExplorerWindow::RestoreView(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read " + fileName.toStdString() + ": " + file.errorString().toStdString());
    // A view state is a few hundred bytes; anything much longer is not one.
    const QByteArray bytes = file.read(4096);
    ViewState::Parse(std::string_view(bytes.constData(), std::size_t(bytes.size()))).ApplyTo(main_->Control());
}

void ExplorerWindow::ResetView()
{
    for (VarnelWidget* view : {axes_[0], axes_[1], axes_[2], main_})
        view->Navigation().GoHome();
}

void ExplorerWindow::ShowAngles()
{
    angles_->setText(QString("Longitude %1°   Latitude %2°")
                         .arg(main_->longitude(), 0, 'f', 1)
                         .arg(main_->latitude(), 0, 'f', 1));
}

void ExplorerWindow::ShowProblem(const QString& what, const QString& message)
{
    QMessageBox::warning(this, windowTitle(), what + ":\n" + message);
}
