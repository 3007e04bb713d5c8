#pragma once
// ExplorerWindow: the explorer's main window. A large 3D view of the demo's surface with labelled
// axes, beside it three small views along X, along Y and from above; all four zoom together, and
// the large one turns under the mouse (the small ones keep their direction). The View menu saves
// the large view's state to a file, restores it and resets every view; the status bar shows the
// large view's longitude and latitude in degrees.
//
// The window owns its views through Qt's parent chain.

#include "Scenes.h"
#include "ViewLink.h"

#include <QMainWindow>

#include <array>

class QLabel;
class VarnelWidget;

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

private:
    void BuildMenu();
    void ShowAngles();
    void ShowProblem(const QString& what, const QString& message);

    TSurfaceGrid grid_;
    VarnelWidget* main_;
    std::array<VarnelWidget*, 3> axes_{};
    ViewLink zoomLink_{ViewLink::Size};
    QLabel* angles_;
};
