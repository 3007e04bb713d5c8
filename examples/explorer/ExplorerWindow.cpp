#include "ExplorerWindow.h"

#include "AtomicFile.h"
#include "Axes.h"
#include "Canvas.h"
#include "ColourBar.h"
#include "DemoSurface.h"
#include "Export.h"
#include "MeshWithHoles.h"
#include "Navigation.h"
#include "Varnel.h"
#include "VarnelWidget.h"
#include "ViewState.h"

#include <QActionGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <sys/stat.h>

using namespace varnel;

// What a file gave, as the views draw it.
struct ExplorerData {
    TGrid grid;          // moved by -centre
    TPoint3D centre{};   // where the data turns, in the file's coordinates
    TPoint3D low{}, high{};  // the bounds of the points that are not holes, once moved
    bool holes = false;
};

namespace {

constexpr TColor Background = 0x10204A;
constexpr TColor AxisColor = 0xFFD040;
constexpr TColor GridColor = 0x3A4A78;  // a grid that stays behind the data on the dark background
constexpr TColor MeshColor = clWhite;

struct Direction {
    Extended longitude, latitude;
};
// The large view, then along X, along Y and from above.
constexpr Direction Directions[] = {{21, 18}, {0, 0}, {90, 0}, {0, 90}};
constexpr Extended SurfaceWindow = 5;  // the built-in surface's window: -5..5 both ways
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

VarnelWidget* MakeView(QWidget* parent)
{
    auto* view = new VarnelWidget(parent);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(int(Background >> 16), int(Background >> 8 & 0xFF), int(Background & 0xFF)));
    view->setPalette(palette);
    return view;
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
double Reach(const TPoint3D& low, const TPoint3D& high)
{
    auto out = [](Extended a, Extended b) { return double(std::max(Math::Abs(a), Math::Abs(b))); };
    return std::hypot(out(low.X, high.X), out(low.Y, high.Y), out(low.Z, high.Z));
}

// The grid as the views draw it: moved to the centre given (a reload keeps the one the file was
// opened with), or else to one chosen from its bounds.
std::unique_ptr<ExplorerData> Prepare(TGrid grid, const TPoint3D* centre, const std::string& name)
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
    const double reach = Reach(data->low, data->high);
    if (!(reach <= FarthestData))
        throw EInOutError(name + ": the data reach " + QString::number(reach, 'g', 3).toStdString()
                          + " from their centre, more than the views show (" + QString::number(FarthestData, 'g', 3).toStdString()
                          + ")");
    return data;
}

}  // namespace

ExplorerWindow::ExplorerWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle("Varnel Explorer");
    setAcceptDrops(true);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    main_ = MakeView(splitter);
    main_->setMinimumSize(240, 240);

    auto* column = new QWidget(splitter);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(4, 4, 4, 4);
    const char* const captions[] = {"Along X", "Along Y", "From above"};
    for (std::size_t k = 0; k < axes_.size(); ++k) {
        layout->addWidget(new QLabel(captions[k], column));
        axes_[k] = MakeView(column);
        axes_[k]->setMinimumSize(120, 120);
        axes_[k]->navigation().SetOrbitEnabled(false);
        layout->addWidget(axes_[k], 1);
        zoomLink_.Add(*axes_[k]);
    }
    zoomLink_.Add(*main_);
    FrameViews(0);
    splitter->addWidget(main_);
    splitter->addWidget(column);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);

    angles_ = new QLabel(this);
    statusBar()->addWidget(angles_);
    point_ = new QLabel(this);
    statusBar()->addWidget(point_);
    speed_ = new QLabel(this);
    statusBar()->addPermanentWidget(speed_);
    for (VarnelWidget* view : {axes_[0], axes_[1], axes_[2]})
        view->setScene([this](TVarnel& target) { DrawSurface(target, false); });
    main_->setScene([this](TVarnel& target) {
        QElapsedTimer clock;
        clock.start();
        DrawSurface(target, true);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        speed_->setText(QString("%1 ms a frame (%2 frames/s)").arg(ms, 0, 'f', 1).arg(1000 / std::max(ms, 0.1), 0, 'f', 0));
    });
    SetSurface(density_, style_, depthTest_);
    connect(main_, &VarnelWidget::viewChanged, this, &ExplorerWindow::ShowAngles);
    // A label of its own beside the angles, rather than a status tip that would hide them.
    for (VarnelWidget* view : {main_, axes_[0], axes_[1], axes_[2]}) {
        view->setReadout(VarnelWidget::Readout::Off);
        connect(view, &VarnelWidget::pointHovered, this, &ExplorerWindow::ShowPoint);
    }
    for (VarnelWidget* view : {main_, axes_[0], axes_[1], axes_[2]})
        connect(view, &VarnelWidget::drawFailed, this,
                [this](const QString& message) { statusBar()->showMessage("Drawing failed: " + message, 5000); });
    // An editor's save is several changes (write, rename, attributes): one look once they settle.
    settle_.setSingleShot(true);
    settle_.setInterval(100);
    connect(&settle_, &QTimer::timeout, this, &ExplorerWindow::CheckFile);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { settle_.start(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { settle_.start(); });
    ShowAngles();
    BuildMenu();
    BuildSurfaceMenu();
    resize(1000, 700);
}

ExplorerWindow::~ExplorerWindow() = default;

void ExplorerWindow::FrameViews(double reach)
{
    VarnelWidget* const views[] = {main_, axes_[0], axes_[1], axes_[2]};
    for (std::size_t k = 0; k < std::size(views); ++k) {
        TViewer& viewer = views[k]->control().Viewer();
        viewer.SetLongitude(Directions[k].longitude);
        viewer.SetLatitude(Directions[k].latitude);
        viewer.SetSize(1);
        Extended half = SurfaceWindow;
        if (reach > 0) {
            // Projected units per world unit at Size 1 near the origin: cot(Zoom) / Distance.
            double factor = 1 / (std::tan(double(viewer.Zoom())) * double(viewer.Distance()));
            if (!std::isfinite(factor) || factor <= 0)
                factor = 1;
            half = Extended(reach * 1.05 * factor);  // a twentieth to spare
        }
        views[k]->setWindow(-half, half, -half, half);
    }
    for (VarnelWidget* view : views)
        view->navigation().SetHome();
}

void ExplorerWindow::BuildMenu()
{
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Open...", QKeySequence::Open, this, [this] {
        struct Filter {
            const char* text;
            DataFormat format;
        };
        const Filter filters[] = {{"Data files (*.npy *.png *.xyz *.dat *.csv *.txt *.mat)", DataFormat::Auto},
                                  {"NumPy arrays (*.npy)", DataFormat::Npy},
                                  {"PNG height maps (*.png)", DataFormat::Png},
                                  {"x y z blocks (*.xyz *.dat *.txt)", DataFormat::Xyz},
                                  {"Matrices of heights (*.csv *.txt *.dat *.mat)", DataFormat::Matrix},
                                  {"Nonuniform matrices (*.csv *.txt *.dat *.mat)", DataFormat::Nonuniform},
                                  {"All files (*)", DataFormat::Auto}};
        QStringList texts;
        for (const Filter& f : filters)
            texts << f.text;
        const std::vector<DataSource> recent = RecentFiles();
        const QString folder = recent.empty() ? QString() : QFileInfo(QFile::decodeName(recent.front().file)).absolutePath();
        QString chosen;
        const QString name = QFileDialog::getOpenFileName(this, "Open Data File", folder, texts.join(";;"), &chosen);
        if (name.isEmpty())
            return;
        DataSource source;
        source.file = QFile::encodeName(name);
        for (const Filter& f : filters)
            if (chosen == f.text)
                source.format = f.format;
        OpenFile(source);
    });
    recentMenu_ = file->addMenu("Open &Recent");
    connect(recentMenu_, &QMenu::aboutToShow, this, &ExplorerWindow::FillRecentMenu);
    FillRecentMenu();
    file->addAction("&Close File", QKeySequence::Close, this, &ExplorerWindow::CloseFile);
    file->addSeparator();
    file->addAction("&Export...", QKeySequence(Qt::CTRL | Qt::Key_E), this, [this] {
        const QString name = QFileDialog::getSaveFileName(this, "Export Picture", "surface.png",
                                                          "PNG (*.png);;SVG (*.svg);;PDF (*.pdf)");
        if (name.isEmpty())
            return;
        try {
            ExportOptions options;
            options.background = TPictureBackground::Parent;
            options.scale = main_->devicePixelRatioF();
            main_->exportPicture(name, options);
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
    // Ctrl+O is File > Open's, as everywhere.
    view->addAction("&Restore View...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), this, [this] {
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
    view->addSeparator();
    QAction* axes = view->addAction("&Axes", this, [this](bool on) { SetAxesShown(on); });
    axes->setCheckable(true);
    axes->setChecked(axesShown_);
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
        densityActions_.push_back(action);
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
    if (density != density_ || surface_.empty()) {
        surface_ = DemoSurface(density);
        TAxes measure;
        measure.SetBounds(TMeshView::Packed(surface_.data(), density, density));
        surfaceBounds_ = measure.Bounds();
    }
    density_ = density;
    style_ = style;
    depthTest_ = depthTest;
    for (VarnelWidget* view : {main_, axes_[0], axes_[1], axes_[2]})
        view->redraw();
}

void ExplorerWindow::SetAxesShown(bool shown)
{
    axesShown_ = shown;
    for (VarnelWidget* view : {main_, axes_[0], axes_[1], axes_[2]})
        view->redraw();
}

void ExplorerWindow::DrawSurface(TVarnel& target, bool colourBar) const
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

TBox ExplorerWindow::ShownBounds() const
{
    if (!data_)
        return surfaceBounds_;
    const TPoint3D& a = data_->low;
    const TPoint3D& b = data_->high;
    return {a.X, b.X, a.Y, b.Y, a.Z, b.Z};
}

void ExplorerWindow::DrawAxes(TVarnel& target) const
{
    TAxes axes;
    axes.SetBounds(ShownBounds());
    axes.SetGrid(true);
    axes.Pen().SetColor(AxisColor);
    axes.GridPen().SetColor(GridColor);
    axes.Font() = target.Font();
    axes.Font().SetColor(AxisColor);
    axes.Draw(target);
}

void ExplorerWindow::DrawColourBar(TVarnel& target) const
{
    const TBox box = ShownBounds();
    TFont font = target.Font();
    target.Pen().SetColor(AxisColor);
    target.Font().SetColor(AxisColor);
    // The filled cells' colours span the heights of the points drawn, as the bar does.
    varnel::DrawColourBar(target, target.ColourMap(), double(box.minZ), double(box.maxZ), ColourBarStrip(target.Extent()), "z");
    target.Font() = font;
    target.Pen().SetColor(MeshColor);
}

void ExplorerWindow::LoadFile(const DataSource& source)
{
    // Taken first: a change while the file is read is seen afterwards.
    const Stamp stamp = StampOf(source.file);
    std::unique_ptr<ExplorerData> data = Prepare(ReadDataFile(source), nullptr, ShownName(source.file));
    // The sphere through the box's corners; a single point gets a unit's room.
    const double reach = Reach(data->low, data->high);
    FrameViews(reach > 0 ? reach : 1);
    ShowData(std::move(data), source);
    stamp_ = stamp;
}

void ExplorerWindow::ShowData(std::unique_ptr<ExplorerData> data, const DataSource& source)
{
    data_ = std::move(data);
    source_ = source;
    setWindowTitle(QFileInfo(QFile::decodeName(source.file)).fileName() + " — Varnel Explorer");
    for (QAction* action : densityActions_)
        action->setEnabled(false);
    statusBar()->clearMessage();
    Watch();
    for (VarnelWidget* view : {main_, axes_[0], axes_[1], axes_[2]})
        view->redraw();
}

bool ExplorerWindow::OpenFile(const DataSource& source)
{
    try {
        LoadFile(source);
    } catch (const std::exception& error) {
        ShowProblem("The file was not opened", error.what());
        Q_EMIT fileRead(false);
        return false;
    }
    Remember(source);
    Q_EMIT fileRead(true);
    return true;
}

bool ExplorerWindow::Reload()
{
    if (!data_)
        return false;
    // Taken first: a change while the file is read is seen afterwards.
    stamp_ = StampOf(source_.file);
    try {
        data_ = Prepare(ReadDataFile(source_), &data_->centre, ShownName(source_.file));
    } catch (const std::exception& error) {
        statusBar()->showMessage("Not read again: " + QString(error.what()));
        Q_EMIT fileRead(false);
        return false;
    }
    statusBar()->showMessage("Read " + QFileInfo(QFile::decodeName(source_.file)).fileName() + " again", 3000);
    for (VarnelWidget* view : {main_, axes_[0], axes_[1], axes_[2]})
        view->redraw();
    Q_EMIT fileRead(true);
    return true;
}

void ExplorerWindow::CloseFile()
{
    data_.reset();
    source_ = DataSource();
    stamp_ = Stamp();
    settle_.stop();
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    setWindowTitle("Varnel Explorer");
    for (QAction* action : densityActions_)
        action->setEnabled(true);
    statusBar()->clearMessage();
    FrameViews(0);
    for (VarnelWidget* view : {main_, axes_[0], axes_[1], axes_[2]})
        view->redraw();
}

void ExplorerWindow::Watch()
{
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    // The folder too: a file replaced by a rename (as editors and careful writers save) is a new
    // file that the file's own watch does not follow.
    const QFileInfo file(QFile::decodeName(source_.file));
    watcher_.addPath(file.absolutePath());
    watcher_.addPath(file.absoluteFilePath());
}

void ExplorerWindow::CheckFile()
{
    if (!data_)
        return;
    const QFileInfo file(QFile::decodeName(source_.file));
    if (!watcher_.files().contains(file.absoluteFilePath()) && file.exists())
        watcher_.addPath(file.absoluteFilePath());
    if (!watcher_.directories().contains(file.absolutePath()))
        watcher_.addPath(file.absolutePath());
    const Stamp now = StampOf(source_.file);
    if (now == stamp_)
        return;
    if (!now.exists) {
        stamp_ = now;
        statusBar()->showMessage(file.fileName() + " is gone; it is read again when it is back");
        return;
    }
    Reload();
}

ExplorerWindow::Stamp ExplorerWindow::StampOf(const QByteArray& file)
{
    struct stat s {};
    if (::stat(file.constData(), &s) != 0)
        return Stamp();
    return {true, static_cast<unsigned long long>(s.st_dev), static_cast<unsigned long long>(s.st_ino),
            static_cast<unsigned long long>(s.st_size),
            static_cast<long long>(s.st_mtim.tv_sec) * 1000000000LL + static_cast<long long>(s.st_mtim.tv_nsec)};
}

std::vector<DataSource> ExplorerWindow::RecentFiles() const
{
    QSettings settings;
    std::vector<DataSource> files;
    const int count = settings.beginReadArray("recentFiles");
    for (int k = 0; k < count && int(files.size()) < MaxRecentFiles; ++k) {
        settings.setArrayIndex(k);
        DataSource source;
        source.file = settings.value("file").toByteArray();
        source.format = FormatNamed(settings.value("format").toByteArray()).value_or(DataFormat::Auto);
        bool ok = false;
        source.zScale = settings.value("zScale", 1.0).toDouble(&ok);
        if (!ok || !std::isfinite(source.zScale))
            source.zScale = 1;
        if (!source.file.isEmpty())
            files.push_back(source);
    }
    settings.endArray();
    return files;
}

void ExplorerWindow::Remember(const DataSource& source)
{
    std::vector<DataSource> files = RecentFiles();
    std::erase_if(files, [&](const DataSource& s) { return s.file == source.file; });
    files.insert(files.begin(), source);
    if (files.size() > std::size_t(MaxRecentFiles))
        files.resize(std::size_t(MaxRecentFiles));
    QSettings settings;
    settings.remove("recentFiles");
    settings.beginWriteArray("recentFiles", int(files.size()));
    for (std::size_t k = 0; k < files.size(); ++k) {
        settings.setArrayIndex(int(k));
        // The bytes themselves, so that a name that is not UTF-8 comes back as it was.
        settings.setValue("file", files[k].file);
        settings.setValue("format", QString(FormatName(files[k].format)));
        settings.setValue("zScale", files[k].zScale);
    }
    settings.endArray();
    FillRecentMenu();
}

void ExplorerWindow::FillRecentMenu()
{
    recentMenu_->clear();
    const std::vector<DataSource> files = RecentFiles();
    for (std::size_t k = 0; k < files.size(); ++k) {
        const QString name = QString::fromStdString(ShownName(files[k].file));
        QString text = QString("&%1 %2").arg((k + 1) % 10).arg(QString(name).replace('&', "&&"));
        if (files[k].format != DataFormat::Auto)
            text += QString(" (%1)").arg(FormatName(files[k].format));
        recentMenu_->addAction(text, this, [this, source = files[k]] { OpenFile(source); });
    }
    if (files.empty())
        recentMenu_->addAction("No recent files")->setEnabled(false);
    recentMenu_->addSeparator();
    QAction* clear = recentMenu_->addAction("&Clear the List", this, [this] {
        QSettings().remove("recentFiles");
        FillRecentMenu();
    });
    clear->setEnabled(!files.empty());
}

namespace {

// The one local file a drag carries, or nothing.
QString DraggedFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1 || !mime->urls().front().isLocalFile())
        return {};
    return mime->urls().front().toLocalFile();
}

}  // namespace

void ExplorerWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DraggedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ExplorerWindow::dropEvent(QDropEvent* event)
{
    const QString file = DraggedFile(event->mimeData());
    if (file.isEmpty())
        return;
    event->acceptProposedAction();
    DataSource source;
    source.file = QFile::encodeName(file);
    OpenFile(source);
}

void ExplorerWindow::SaveView(const QString& fileName) const
{
    // Whole or not at all: a failed write leaves the old view file as it was.
    WriteFileAtomically(QFile::encodeName(fileName).toStdString(), ViewState::Of(main_->control()).ToText(), "the view");
}

void ExplorerWindow::RestoreView(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read " + fileName.toStdString() + ": " + file.errorString().toStdString());
    // A view state is a few hundred bytes; anything much longer is not one.
    const QByteArray bytes = file.read(4096);
    ViewState::Parse(std::string_view(bytes.constData(), std::size_t(bytes.size()))).ApplyTo(main_->control());
}

void ExplorerWindow::ResetView()
{
    for (VarnelWidget* view : {axes_[0], axes_[1], axes_[2], main_})
        view->navigation().GoHome();
}

void ExplorerWindow::ShowAngles()
{
    angles_->setText(QString("Longitude %1°   Latitude %2°")
                         .arg(main_->longitude(), 0, 'f', 1)
                         .arg(main_->latitude(), 0, 'f', 1));
}

void ExplorerWindow::ShowPoint(const PickedPoint& point)
{
    if (!point.valid) {
        point_->clear();
        return;
    }
    const TPoint3D c = data_ ? data_->centre : TPoint3D{};
    point_->setText(QString("x %1   y %2   z %3%4")
                        .arg(QString::number(point.x + double(c.X), 'g', 6), QString::number(point.y + double(c.Y), 'g', 6),
                             QString::number(point.z + double(c.Z), 'g', 6), point.onMesh ? QString() : QString("   (on the base plane)")));
}

void ExplorerWindow::ShowProblem(const QString& what, const QString& message)
{
    // Window-modal and not waited for: a drop or a start-up is not held up inside its handler.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), what + ":\n" + message, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
