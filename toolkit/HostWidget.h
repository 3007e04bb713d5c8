#pragma once
// The Qt widget behind a toolkit control. Qt calls in through its event handlers; each hook runs
// inside Dispatch, so an exception from our code is reported and never unwinds through Qt.
// Internal to the toolkit.

#include "ToolkitExport.h"

#include <QWidget>

#include <functional>

class QKeyEvent;
class QMouseEvent;
class QPainter;
class QWheelEvent;

namespace varnel {

class VARNEL_TOOLKIT_EXPORT HostWidget : public QWidget {
public:
    explicit HostWidget(QWidget* parent = nullptr) : QWidget(parent) {}

    std::function<void(QPainter&)> onPaint;
    std::function<void()> onResize;
    std::function<void()> onShow;
    std::function<void()> onActivate;  // the window became the active window
    std::function<void()> onClose;     // the window was closed (and hidden)

    // Input; an event without its hook goes to QWidget as before. A hook may ignore() the event
    // to pass it on to the parent.
    std::function<void(QMouseEvent&)> onMousePress;
    std::function<void(QMouseEvent&)> onMouseMove;
    std::function<void(QMouseEvent&)> onMouseRelease;
    std::function<void(QMouseEvent&)> onMouseDoubleClick;
    std::function<void(QWheelEvent&)> onWheel;
    std::function<void(QKeyEvent&)> onKeyPress;
    std::function<void(double scale)> onPinch;  // a native zoom gesture: the factor since the last
    std::function<void()> onFocusChange;        // keyboard focus came or went

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
};

}  // namespace varnel
