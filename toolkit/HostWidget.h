#pragma once
// The Qt widget behind a toolkit control. Qt calls in through its event handlers; each hook runs
// inside Dispatch, so an exception from our code is reported and never unwinds through Qt.
// Internal to the toolkit.

#include <QWidget>

#include <functional>

class QPainter;

class HostWidget : public QWidget {
public:
    explicit HostWidget(QWidget* parent = nullptr) : QWidget(parent) {}

    std::function<void(QPainter&)> onPaint;
    std::function<void()> onResize;
    std::function<void()> onShow;
    std::function<void()> onActivate;  // the window became the active window
    std::function<void()> onClose;     // the window was closed (and hidden)

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
