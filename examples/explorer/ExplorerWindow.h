#pragma once
// ExplorerWindow: the explorer's main window. A large 3D view of the demo's surface or of a data
// file with labelled axes, beside it three small views along X, along Y and from above; all four
// zoom together, and the large one turns under the mouse (the small ones keep their direction).
// The File menu opens data files (Open, Open Recent with the ten newest, a file dropped on the
// window) and shows the built-in surface again (Close File); a file shown is read again whenever
// it changes on disk, the views kept as they are. The View menu saves the large view's state to a
// file, restores it, resets every view and shows or hides the axes; the Surface menu sets the
// built-in surface's density (31 to 1001 points a side), the style and depth testing; the status
// bar shows the large view's longitude and latitude in degrees and how fast it draws.
//
// What the views draw is an ExplorerScene (a data file in its own units, about the centre of its
// box). Each view's frame is the widget's fitted one: its window holds the sphere about the origin
// through the box's corners, in the middle of the view at any aspect, so the whole grid shows from
// any direction and the window holds still while the view turns.
//
// Every view shows the axes (TAxes) of what it shows: the box of its points, grid lines on the
// back panes, ticks, numbers and titles; the large view shows a colour bar of the heights at its
// right in the filled styles. View > Axes hides both.
//
// The window owns its views through Qt's parent chain, and the grid it shows.

#include "DataFile.h"
#include "MeshStyle.h"
#include "ViewLink.h"

#include <QFileSystemWatcher>
#include <QMainWindow>
#include <QTimer>

#include <array>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
namespace varnel {
class VarnelWidget;
struct PickedPoint;
}
class ExplorerScene;
struct ExplorerData;

using namespace varnel;

class ExplorerWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit ExplorerWindow(QWidget* parent = nullptr);
    ~ExplorerWindow() override;

    VarnelWidget& MainView() const { return *main_; }
    // 0: along X, 1: along Y, 2: from above.
    VarnelWidget& AxisView(int k) const { return *axes_[std::size_t(k)]; }

    // The menu's commands. Save and restore raise std::runtime_error or std::invalid_argument
    // with a message; the menu shows it in a box.
    void SaveView(const QString& fileName) const;
    void RestoreView(const QString& fileName);
    void ResetView();
    // The built-in surface: density points a side (at least 2). The style and depth test apply to
    // whatever is shown, drawn as one mesh.
    void SetSurface(int density, TMeshStyle style, bool depthTest);
    void SetAxesShown(bool shown);

    // The file in every view in place of what they show, each view back to its first direction
    // and fitted to the data (that is its home view from then on), and watched. A file that cannot
    // be read or is malformed raises (EReadError "file:line:column: reason", EInOutError) and
    // changes nothing.
    void LoadFile(const DataSource& source);
    // LoadFile for the user: a failure shown in a message box, the view as it was; a file opened
    // goes first in the recent files. Whether it was opened.
    bool OpenFile(const DataSource& source);
    // The file read again, every view kept (direction, zoom, window) and its centre too; a failure
    // keeps the data shown and says why in the status bar. Whether it was read.
    bool Reload();
    // Back to the built-in surface, the views to their first view.
    void CloseFile();
    // The file shown; its file is empty while the built-in surface shows.
    const DataSource& Source() const { return source_; }
    // Newest first, at most MaxRecentFiles, from the application's settings (QSettings).
    std::vector<DataSource> RecentFiles() const;
    static constexpr int MaxRecentFiles = 10;

Q_SIGNALS:
    // After each OpenFile and Reload, whether the file was read or not.
    void fileRead(bool ok);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Stamp {
        bool exists = false;
        unsigned long long device = 0, inode = 0, size = 0;
        long long modified = 0;  // nanoseconds
        bool operator==(const Stamp&) const = default;
    };

    void BuildMenu();
    void BuildSurfaceMenu();
    void FillRecentMenu();
    void Remember(const DataSource& source);
    void ShowAngles();
    // The point under the pointer in the file's coordinates (the views draw the grid moved by
    // -centre), or nothing when the pointer shows none.
    void ShowPoint(const PickedPoint& point);
    void ShowProblem(const QString& what, const QString& message);
    void ShowData(std::unique_ptr<ExplorerData> data, const DataSource& source);
    // Every view back to its first direction and Size 1, fitted to what the scene shows, and that
    // its home.
    void FrameViews();
    void Watch();
    void CheckFile();
    static Stamp StampOf(const QByteArray& file);

    VarnelWidget* main_;
    std::array<VarnelWidget*, 3> axes_{};
    ViewLink zoomLink_{ViewLink::Size};
    QLabel* angles_;
    QLabel* point_;  // the point under the pointer
    QLabel* speed_;  // the large view's last frame: its time and the frames per second that allows
    QMenu* recentMenu_ = nullptr;
    std::vector<QAction*> densityActions_;

    std::unique_ptr<ExplorerScene> scene_;  // what every view draws
    DataSource source_;
    QFileSystemWatcher watcher_;
    QTimer settle_;  // a change seen on disk is looked at once the writer is likely done
    Stamp stamp_;    // of the file as last read
};
