#pragma once
// ExplorerWindow: the explorer's main window. A large 3D view of the demo's surface with labelled
// axes, beside it three small views along X, along Y and from above; all four zoom together, and
// the large one turns under the mouse (the small ones keep their direction). The View menu saves
// the large view's state to a file, restores it and resets every view; the Surface menu sets the
// surface's density (31 to 1001 points a side), its style and depth testing; the status bar shows
// the large view's longitude and latitude in degrees and how fast it draws.
//
// The window owns its views through Qt's parent chain.

#include "MeshStyle.h"
#include "Point3D.h"
#include "Scenes.h"
#include "ViewLink.h"

#include <QMainWindow>

#include <array>
#include <vector>

class QLabel;
namespace varnel {
class VarnelWidget;
}

using namespace varnel;

class ExplorerWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit ExplorerWindow(QWidget* parent = nullptr);

    VarnelWidget& MainView() const { return *main_; }
    // 0: along X, 1: along Y, 2: from above.
    VarnelWidget& AxisView(int k) const { return *axes_[std::size_t(k)]; }

    // The menu's commands. Save and restore raise std::runtime_error or std::invalid_argument
    // with a message; the menu shows it in a box.
    void SaveView(const QString& fileName) const;
    void RestoreView(const QString& fileName);
    void ResetView();
    // The surface in every view: density points a side (at least 2), drawn as one Mesh3D.
    void SetSurface(int density, TMeshStyle style, bool depthTest);

private:
    void BuildMenu();
    void BuildSurfaceMenu();
    void DrawSurface(TVarnel& target) const;
    void ShowAngles();
    void ShowProblem(const QString& what, const QString& message);

    VarnelWidget* main_;
    std::array<VarnelWidget*, 3> axes_{};
    ViewLink zoomLink_{ViewLink::Size};
    QLabel* angles_;
    QLabel* speed_;  // the large view's last frame: its time and the frames per second that allows

    int density_ = 31;
    TMeshStyle style_ = TMeshStyle::Wireframe;
    bool depthTest_ = false;
    std::vector<TPoint3D> surface_;  // density_ x density_ points over the demo's square
};
