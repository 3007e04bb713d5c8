#pragma once
// VarnelWidget: a QWidget for plain Qt programs that hosts one TVarnel filling it, with mouse and
// keyboard navigation (see TNavigation), and draws it by calling a scene.
//
// The scene is a function that draws the whole picture on the control, starting with Clear. The
// widget calls it whenever the picture must change: on first show, on a resize, when the device
// pixel ratio changes (the widget moved to another screen), after any change of the viewer or the
// window, and on Redraw. Requests made in one turn of the event loop make one call, in a later
// turn and never inside a paint event. When the scene raises an error the last complete picture
// stays on screen and drawFailed carries the error's message; no message box ever appears.
//
// viewChanged is emitted once per turn of the event loop in which the viewer or the window
// changed (so once per step of a gesture), just before the scene redraws.
//
// User code the widget runs (the scene, the slots of its signals, the control's handlers) may
// delete the widget or replace the scene: the widget then touches nothing of itself, and a scene
// replaced while it runs lives until it returns. An error raised by a scene that deleted its
// widget has no drawFailed left to carry it and goes to qWarning.
//
// The setters of its own API refuse what the control cannot take with std::invalid_argument and
// change nothing; an error a handler raises puts the old value back and then propagates. Written
// through Qt's property system (setProperty, a binding, an animation), which must not throw, a
// refused value or a handler's error is reported by drawFailed instead and the value stays.
//
// The widget owns the control and the navigation; Control() gives the whole component API. The
// control's mouse and key events belong to the navigation. Angles are degrees.

#include "WidgetExport.h"

#include "Component.h"
#include "Extended.h"
#include "Followers.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

namespace varnel {

struct TPictureOptions;
class TNavigation;
class TVarnel;
class TViewer;
class TWinControl;

class VARNEL_WIDGET_EXPORT VarnelWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double longitude READ longitude WRITE writeLongitude NOTIFY viewChanged)
    Q_PROPERTY(double latitude READ latitude WRITE writeLatitude NOTIFY viewChanged)
    Q_PROPERTY(bool navigationEnabled READ navigationEnabled WRITE setNavigationEnabled)

public:
    using Scene = std::function<void(TVarnel&)>;

    explicit VarnelWidget(QWidget* parent = nullptr);
    ~VarnelWidget() override;

    TVarnel& Control();
    TNavigation& Navigation();

    // Drawn at the next turn of the event loop, and from then on whenever the picture must change.
    // An empty function draws nothing.
    void SetScene(Scene scene);
    // The whole window as one change. An empty, inverted or not finite window, or one the scale
    // overflows at the present size (too wide to measure, too narrow for the pixels), raises
    // std::invalid_argument ("MinX should be smaller than MaxX", ...) and changes nothing.
    void SetWindow(Extended minX, Extended maxX, Extended minY, Extended maxY);
    // Asks for the scene to be called; requests coalesce into one call.
    void Redraw();

    // The scene as an image, or written to a file by its suffix (PNG and other raster formats,
    // SVG, PDF); see Export.h. The screen keeps its picture; EInvalidOperation without a scene.
    QImage RenderPicture(const TPictureOptions& options);
    void ExportPicture(const QString& path, const TPictureOptions& options);
    // The file named by its bytes (QFile::encodeName's form), for a name that is not UTF-8.
    void ExportPictureToEncodedPath(const QByteArray& encodedPath, const TPictureOptions& options);

    // Degrees. A value that is not finite, or one the axes cannot take (they overflow), raises
    // std::invalid_argument.
    double longitude() const;
    void setLongitude(double value);
    double latitude() const;
    void setLatitude(double value);
    bool navigationEnabled() const;
    void setNavigationEnabled(bool value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void viewChanged();
    void drawFailed(const QString& message);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void ViewChanged();
    void Draw();
    // setLongitude and setLatitude as Qt's property system calls them: never raising.
    void writeLongitude(double value);
    void writeLatitude(double value);
    void SetAngle(const char* name, double value, void (TViewer::*set)(Extended), Extended (TViewer::*get)() const);
    void WriteProperty(double value, void (VarnelWidget::*set)(double));

    // Watched by a TAliveGuard wherever user code runs: it goes with the widget.
    TObject life_;

    std::unique_ptr<TWinControl> host_;  // the control's parent, a child widget filling this one
    std::unique_ptr<TVarnel> control_;
    std::unique_ptr<TNavigation> navigation_;
    Scene scene_;  // the program's, wrapped so that each call holds it (see SetScene)
    TFollowers::TSubscription viewerFollow_, windowFollow_;
    bool drawQueued_ = false;
    bool viewDirty_ = false;
    qreal drawnRatio_ = 0;  // the device pixel ratio the last drawing was made for
};

}  // namespace varnel
