/*
 * Builds the main window around one scene shared by four views, and turns menu commands, drops and
 * changes on disk into changes of that scene followed by redraws. A file goes from OpenFile
 * through LoadFile, which reads and prepares it, to ShowData, which puts it in the scene and
 * starts the watch; FrameViews then fits the views. Watcher signals restart a short timer that
 * ends in CheckFile, which calls Reload only when the file's stamp has changed. Reading comes
 * before the scene is touched, so a failed read leaves the old picture. The recent files live in
 * QSettings and are read afresh at each use.
 */
#include "ExplorerWindow.h"

#include "ExplorerScene.h"

#include "AtomicFile.h"
#include "Export.h"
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

// The scene is made in the initialiser list because FrameViews and both menu builders read it. All
// four views must exist and be in zoomLink_ before FrameViews runs, since it frames them as a
// linked set and then records their homes.
ExplorerWindow::ExplorerWindow(QWidget* parent) : QMainWindow(parent), scene_(std::make_unique<ExplorerScene>())
{
    setWindowTitle("Varnel Explorer");
    setAcceptDrops(true);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    main_ = MakeExplorerView(splitter);
    main_->setMinimumSize(240, 240);

    auto* column = new QWidget(splitter);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(4, 4, 4, 4);
    const char* const captions[] = {"Along X", "Along Y", "From above"};
    for (std::size_t k = 0; k < axes_.size(); ++k) {
        layout->addWidget(new QLabel(captions[k], column));
        axes_[k] = MakeExplorerView(column);
        axes_[k]->setMinimumSize(120, 120);
        // Only turning is switched off here; the size still follows the other views through
        // zoomLink_.
        axes_[k]->navigation().SetOrbitEnabled(false);
        layout->addWidget(axes_[k], 1);
        zoomLink_.Add(*axes_[k]);
    }
    zoomLink_.Add(*main_);
    FrameViews();
    // Adding in this order puts main_ at index 0 and the column at index 1, the indices the
    // stretch factors below refer to: spare width is shared three to one.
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
    // The callbacks look scene_ up at each draw, so new data or a new style needs no new callback,
    // only a redraw. False leaves out the colour bar, which is for the large view.
    for (VarnelWidget* view : {axes_[0], axes_[1], axes_[2]})
        view->setScene([this](TVarnel& target) { scene_->Draw(target, false); });
    main_->setScene([this](TVarnel& target) {
        QElapsedTimer clock;
        clock.start();
        scene_->Draw(target, true);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        // A draw of 4,000,000 ns shows as 4.0 ms and 250 frames/s. The floor of 0.1 ms keeps a
        // very short draw from dividing by zero and limits the rate shown to 10000.
        speed_->setText(QString("%1 ms a frame (%2 frames/s)").arg(ms, 0, 'f', 1).arg(1000 / std::max(ms, 0.1), 0, 'f', 0));
    });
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
    // Each signal starts the 100 ms again, so changes at 0, 40 and 90 ms lead to one CheckFile at
    // about 190 ms.
    settle_.setInterval(100);
    connect(&settle_, &QTimer::timeout, this, &ExplorerWindow::CheckFile);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { settle_.start(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { settle_.start(); });
    // The views were framed before viewChanged was connected, so the label is filled by hand this
    // once.
    ShowAngles();
    BuildMenu();
    BuildSurfaceMenu();
    resize(1000, 700);
}

// Defined here, where ExplorerScene is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
ExplorerWindow::~ExplorerWindow() = default;

// Works from the scene's present bounds, so the data must be set or cleared before the call. The
// homes are recorded in a second loop because the views are linked by size: framing a later one
// can still change an earlier one, and a home taken too soon would hold the wrong size.
void ExplorerWindow::FrameViews()
{
    // The order must match ExplorerDirection (Main, AlongX, AlongY, FromAbove), because the index
    // is cast to it below.
    VarnelWidget* const views[] = {main_, axes_[0], axes_[1], axes_[2]};
    for (std::size_t k = 0; k < std::size(views); ++k)
        FrameExplorerView(*views[k], static_cast<ExplorerDirection>(k), *scene_);
    for (VarnelWidget* view : views)
        view->navigation().SetHome();
}

// Handlers whose command can throw catch the exception themselves and show it with ShowProblem,
// since Qt does not support exceptions passing out of a slot into its event loop.
void ExplorerWindow::BuildMenu()
{
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Open...", QKeySequence::Open, this, [this] {
        struct Filter {
            const char* text;
            DataFormat format;
        };
        // The filter picked decides the format, not just which names are listed: the dialog hands
        // back the filter's text, which is compared with these to find the format. The texts must
        // therefore stay distinct. The first and last entries both give Auto.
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
        // The dialog starts in the folder of the newest recent file; with none, the empty string
        // leaves Qt to use the working directory.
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
    // Filled again at each opening, because another running explorer may have changed the stored
    // list since.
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
            // Follows the screen the view is on: with two device pixels to a logical one, the
            // scale is 2.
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
    // The handler hangs on triggered, which setChecked does not emit, so setting the first state
    // here does not call SetAxesShown. The Surface menu relies on the same.
    axes->setChecked(scene_->AxesShown());
    QAction* smooth = view->addAction("&Smooth Shading", this, [this](bool on) {
        for (VarnelWidget* shown : {main_, axes_[0], axes_[1], axes_[2]})
            shown->setShading(on ? VarnelWidget::Shading::Smooth : VarnelWidget::Shading::Flat);
    });
    smooth->setCheckable(true);
}

// Each handler changes one of density, style and depth test and passes the other two on as the
// scene has them now, so the scene is the one place these settings are kept. The checks are set
// from it only here; afterwards the clicks and the exclusive action groups move them.
void ExplorerWindow::BuildSurfaceMenu()
{
    QMenu* menu = menuBar()->addMenu("&Surface");
    auto* densities = new QActionGroup(menu);
    // The largest choice makes 1001 × 1001 = 1,002,001 points. The actions are kept in
    // densityActions_ so that they can be disabled while a file is shown.
    for (const int density : {31, 101, 301, 1001}) {
        QAction* action = menu->addAction(QString("%1 × %1 points").arg(density), this,
                                          [this, density] { SetSurface(density, scene_->Style(), scene_->DepthTest()); });
        action->setCheckable(true);
        action->setChecked(density == scene_->Density());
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
        // The style is copied into the handler, because the array it comes from is gone when the
        // action fires.
        QAction* action = menu->addAction(style.name, QKeySequence(Qt::CTRL | style.key), this,
                                          [this, s = style.style] { SetSurface(scene_->Density(), s, scene_->DepthTest()); });
        action->setCheckable(true);
        action->setChecked(style.style == scene_->Style());
        group->addAction(action);
    }
    menu->addSeparator();
    QAction* depth = menu->addAction("&Depth Test", QKeySequence(Qt::CTRL | Qt::Key_D), this,
                                     [this](bool on) { SetSurface(scene_->Density(), scene_->Style(), on); });
    depth->setCheckable(true);
    depth->setChecked(scene_->DepthTest());
}

// A density below 2 throws out of the scene before anything changes, and no view is redrawn. The
// views are not framed again: the scene's frame for the built-in surface does not depend on the
// density, so zoom and direction stay.
void ExplorerWindow::SetSurface(int density, TMeshStyle style, bool depthTest)
{
    scene_->SetSurface(density, style, depthTest);
    for (VarnelWidget* view : {main_, axes_[0], axes_[1], axes_[2]})
        view->redraw();
}

void ExplorerWindow::SetAxesShown(bool shown)
{
    scene_->SetAxesShown(shown);
    for (VarnelWidget* view : {main_, axes_[0], axes_[1], axes_[2]})
        view->redraw();
}

// Reading and preparing come first and can throw; until they succeed, the scene, source_, the
// watch and stamp_ still belong to what was shown before. The null centre lets Prepare choose one
// from the bounds, unlike Reload. FrameViews must follow ShowData, because it fits the views to
// the new data.
void ExplorerWindow::LoadFile(const DataSource& source)
{
    // Taken first: a change while the file is read is seen afterwards.
    const Stamp stamp = StampOf(source.file);
    std::unique_ptr<ExplorerData> data = ExplorerScene::Prepare(ReadDataFile(source), nullptr, ShownName(source.file));
    ShowData(std::move(data), source);
    FrameViews();
    stamp_ = stamp;
}

// source_ must be set before Watch, which takes the path from it. The view directions and sizes
// are left alone here; LoadFile sees to those.
void ExplorerWindow::ShowData(std::unique_ptr<ExplorerData> data, const DataSource& source)
{
    scene_->SetData(std::move(data));
    source_ = source;
    setWindowTitle(QFileInfo(QFile::decodeName(source.file)).fileName() + " — Varnel Explorer");
    // A density means nothing to a file's grid, so those actions rest until CloseFile; style and
    // depth test still apply.
    for (QAction* action : densityActions_)
        action->setEnabled(false);
    statusBar()->clearMessage();
    Watch();
    for (VarnelWidget* view : {main_, axes_[0], axes_[1], axes_[2]})
        view->redraw();
}

// The file is remembered only once it has loaded, so a failed open does not enter the recent list.
// fileRead is emitted either way, and on failure without waiting for the message box to be closed.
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

// Unlike LoadFile, stamp_ is set before the read and stays set if the read fails: a half-written
// or malformed file is reported once and tried again only when it changes again.
bool ExplorerWindow::Reload()
{
    if (!scene_->Data())
        return false;
    // Taken first: a change while the file is read is seen afterwards.
    stamp_ = StampOf(source_.file);
    try {
        // The centre points into the data still shown, which lives until SetData, and Prepare has
        // returned by then. Keeping it stops the picture from jumping: if x ran from 100 to 200
        // about a centre of 150 and now reaches 300, it is drawn from -50 to 150, with the old
        // points where they were.
        scene_->SetData(ExplorerScene::Prepare(ReadDataFile(source_), &scene_->Data()->centre, ShownName(source_.file)));
    } catch (const std::exception& error) {
        // Without a timeout this stays until another message or a clear replaces it; the success
        // message below goes after 3 s.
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
    scene_->SetData(nullptr);
    source_ = DataSource();
    stamp_ = Stamp();
    // A change seen just before closing may still be counting down.
    settle_.stop();
    // Qt warns when removePaths is given an empty list, hence the tests.
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    setWindowTitle("Varnel Explorer");
    for (QAction* action : densityActions_)
        action->setEnabled(true);
    statusBar()->clearMessage();
    FrameViews();
    for (VarnelWidget* view : {main_, axes_[0], axes_[1], axes_[2]})
        view->redraw();
}

// Drops the earlier paths first, so that changes to a file no longer shown do not start the timer.
// Paths are added in absolute form because CheckFile looks for exactly those strings in the
// watcher's lists.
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

// Runs after any change to the file or its folder, so often for some other file; the stamp tells
// whether the one shown is concerned. A save by rename takes the whole path: the watch on the old
// file is lost and put back, the new inode makes the stamp differ, and Reload runs.
void ExplorerWindow::CheckFile()
{
    if (!scene_->Data())
        return;
    const QFileInfo file(QFile::decodeName(source_.file));
    // QFileSystemWatcher drops a file once it is removed or renamed, so its path has to be added
    // again when a file stands there.
    if (!watcher_.files().contains(file.absoluteFilePath()) && file.exists())
        watcher_.addPath(file.absoluteFilePath());
    if (!watcher_.directories().contains(file.absolutePath()))
        watcher_.addPath(file.absolutePath());
    const Stamp now = StampOf(source_.file);
    if (now == stamp_)
        return;
    if (!now.exists) {
        // Keeping the empty stamp shows the message once rather than at every later change in the
        // folder, and makes the file's return count as a change.
        stamp_ = now;
        statusBar()->showMessage(file.fileName() + " is gone; it is read again when it is back");
        return;
    }
    Reload();
}

// Any failure of stat, not just a missing file, gives the stamp with exists false. Device and
// inode tell apart a replacement that has the same size and time as the old file.
ExplorerWindow::Stamp ExplorerWindow::StampOf(const QByteArray& file)
{
    struct stat s {};
    if (::stat(file.constData(), &s) != 0)
        return Stamp();
    return {true, static_cast<unsigned long long>(s.st_dev), static_cast<unsigned long long>(s.st_ino),
            static_cast<unsigned long long>(s.st_size),
            static_cast<long long>(s.st_mtim.tv_sec) * 1000000000LL + static_cast<long long>(s.st_mtim.tv_nsec)};
}

// Tolerates damaged settings: an unknown format name becomes Auto, a zScale that is no finite
// number becomes 1, and an entry without a file is skipped. The loop's limit counts the entries
// kept, so a skipped one does not use up a place.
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
    // Compared by file alone, so opening a file again in another format replaces its entry. With
    // A, B, C stored, opening C gives C, A, B.
    std::erase_if(files, [&](const DataSource& s) { return s.file == source.file; });
    files.insert(files.begin(), source);
    if (files.size() > std::size_t(MaxRecentFiles))
        files.resize(std::size_t(MaxRecentFiles));
    QSettings settings;
    // Without this, writing a shorter list would leave the keys of the old entries beyond its end.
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
        // The shortcut digits run 1 to 9 and then 0, as (9 + 1) % 10 is 0 for the tenth entry. An
        // ampersand in a name is doubled, or the menu would take it for a shortcut mark. The name
        // goes in last, so a %1 inside it is not filled.
        QString text = QString("&%1 %2").arg((k + 1) % 10).arg(QString(name).replace('&', "&&"));
        if (files[k].format != DataFormat::Auto)
            text += QString(" (%1)").arg(FormatName(files[k].format));
        // Each action carries its own copy of the source, format and zScale included, so the file
        // opens as it did before.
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
    // The count is tested before front(), which needs a list that is not empty. A drag of several
    // files is refused whole rather than cut to its first.
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1 || !mime->urls().front().isLocalFile())
        return {};
    return mime->urls().front().toLocalFile();
}

}  // namespace

// Accepting here is what lets Qt deliver the drop; other drags are left unaccepted.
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
    // A drop has no filter to choose a format, so the source keeps its default one.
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
    // Parse finishes before ApplyTo starts, so text it rejects by throwing leaves the large view
    // as it was.
    ViewState::Parse(std::string_view(bytes.constData(), std::size_t(bytes.size()))).ApplyTo(main_->control());
}

// Home is what FrameViews last recorded: the fit made when the file was opened or closed. Reload
// does not move it, even if the data's bounds have changed.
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
    // Undoes the shift made by Prepare: with a centre of 150 in x, a point picked at -20 shows as
    // 130. The built-in surface is not shifted, so zero is added.
    const TPoint3D c = scene_->Data() ? scene_->Data()->centre : TPoint3D{};
    point_->setText(QString("x %1   y %2   z %3%4")
                        .arg(QString::number(point.x + double(c.X), 'g', 6), QString::number(point.y + double(c.Y), 'g', 6),
                             QString::number(point.z + double(c.Z), 'g', 6), point.onMesh ? QString() : QString("   (on the base plane)")));
}

void ExplorerWindow::ShowProblem(const QString& what, const QString& message)
{
    // Window-modal and not waited for: a drop or a start-up is not held up inside its handler.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), what + ":\n" + message, QMessageBox::Ok, this);
    // open() returns at once, so the box has to outlive this call and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
