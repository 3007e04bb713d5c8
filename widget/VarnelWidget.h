#pragma once
// VarnelWidget: a QWidget for plain Qt programs that hosts one TVarnel filling it, with mouse and
// keyboard navigation (see TNavigation), and draws it by calling a scene.
//
// The scene is a function that draws the whole picture on the control, starting with Clear. The
// widget calls it whenever the picture must change: on first show, on a resize, when the device
// pixel ratio changes (the widget moved to another screen), after any change of the viewer or the
// window, and on redraw. Requests made in one turn of the event loop make one call, in a later
// turn and never inside a paint event. When the scene raises an error the last complete picture
// stays on screen and drawFailed carries the error's message; no message box ever appears.
//
// viewChanged is emitted once per turn of the event loop in which the viewer or the window
// changed (so once per step of a gesture), just before the scene redraws; it is the NOTIFY signal
// of every view property (longitude, latitude, viewSize, zoom, distance).
//
// User code the widget runs (the scene, the slots of its signals, the control's handlers) may
// delete the widget or replace the scene: the widget then touches nothing of itself, and a scene
// replaced while it runs lives until it returns. An error raised by a scene that deleted its
// widget has no drawFailed left to carry it and goes to qWarning.
//
// Refusals: the setters refuse what the control cannot take with std::invalid_argument and change
// nothing; an error a handler raises puts the old value back and then propagates. Qt forbids
// exceptions through its own frames, so where Qt makes the call (a signal's connection, a queued
// QMetaObject::invokeMethod, setProperty, a binding or an animation) a refused value or a
// handler's error is carried by drawFailed instead and the value stays. The control, too, raises
// std::invalid_argument for a refused window value (RaiseOnRefusal) rather than showing a message
// box: a program with a VarnelWidget never sees one from it.
//
// The widget owns the control and the navigation; control() gives the whole component API.
// Mouse, wheel and key events reach the navigation whether they are sent to the widget itself (as
// QTest sends them) or to the control's own widget inside it. Angles are degrees; viewSize, zoom
// and distance are the viewer's Size, Zoom (radians) and Distance (world units).
//
// Frame and picking: the frame is fitted (TVarnel::FittedFrame) unless fittedFrame is switched
// off: the picture sits in the middle of the widget and of every export, and setSceneBounds (the
// program knows what its scene holds) chooses the window from the box. The wheel zooms about the
// point under the pointer and a double-click on the last mesh makes its point the centre of
// rotation (TNavigation's ZoomAtPointer and CentreOnDoubleClick); elsewhere it goes home. While
// the pointer moves over the widget, pointHovered carries the world point under it: the last
// mesh's where it left depth (onMesh), else the plane z = 0's; readout shows it as a status tip
// (what a QMainWindow's status bar shows), as an overlay in the top-left corner, or not at all.

#include "WidgetExport.h"

#include "Component.h"
#include "Extended.h"
#include "Followers.h"
#include "Point3D.h"

#include <QImage>
#include <QWidget>

class QLabel;

#include <functional>
#include <memory>

namespace varnel {

struct TPictureOptions;
class TNavigation;
class TVarnel;
class TViewer;
class TWinControl;

// A point under the pointer, in world units: valid when one was found, onMesh when it came from
// the last mesh's depth rather than the plane z = 0.
struct PickedPoint {
    // Whether a point was found under the pointer.
    bool valid = false;
    // Whether it lies on the last mesh (else on the plane z = 0).
    bool onMesh = false;
    // Its world coordinates.
    double x = 0, y = 0, z = 0;
};

class VARNEL_WIDGET_EXPORT VarnelWidget : public QWidget {
    Q_OBJECT
    // The viewer's Longitude, in degrees.
    Q_PROPERTY(double longitude READ longitude WRITE writeLongitude NOTIFY viewChanged)
    // The viewer's Latitude, in degrees.
    Q_PROPERTY(double latitude READ latitude WRITE writeLatitude NOTIFY viewChanged)
    // The viewer's Size (QWidget has a size of its own).
    Q_PROPERTY(double viewSize READ viewSize WRITE writeViewSize NOTIFY viewChanged)
    // The viewer's Zoom, in radians.
    Q_PROPERTY(double zoom READ zoom WRITE writeZoom NOTIFY viewChanged)
    // The viewer's Distance, in world units.
    Q_PROPERTY(double distance READ distance WRITE writeDistance NOTIFY viewChanged)
    // Whether the mouse, the wheel and keys move the view (TNavigation::Enabled); on at first.
    Q_PROPERTY(bool navigationEnabled READ navigationEnabled WRITE setNavigationEnabled NOTIFY navigationEnabledChanged)
    // Whether the frame is fitted (TVarnel::FittedFrame); on at first.
    Q_PROPERTY(bool fittedFrame READ fittedFrame WRITE setFittedFrame NOTIFY fittedFrameChanged)
    // How the point under the pointer is shown; StatusTip at first.
    Q_PROPERTY(Readout readout READ readout WRITE setReadout NOTIFY readoutChanged)
    // How filled meshes are coloured (TVarnel::Shading); Flat at first.
    Q_PROPERTY(Shading shading READ shading WRITE setShading NOTIFY shadingChanged)

public:
    // Where the point under the pointer is shown: nowhere, as the widget's status tip (the window's
    // status bar shows it), or drawn over the picture.
    enum class Readout { Off, StatusTip, Overlay };
    Q_ENUM(Readout)
    // How filled meshes are coloured: one colour a cell, or blended from point to point (see
    // TMeshShading).
    enum class Shading { Flat, Smooth };
    Q_ENUM(Shading)

    // Draws the whole picture on the control it is given, starting with Clear.
    using Scene = std::function<void(TVarnel&)>;

    // A widget whose control stands as TVarnel's constructor leaves it, with no scene yet.
    explicit VarnelWidget(QWidget* parent = nullptr);
    ~VarnelWidget() override;

    // The control and its navigation, owned by the widget: the whole component API.
    TVarnel& control();
    TNavigation& navigation();

    // Drawn at the next turn of the event loop, and from then on whenever the picture must change.
    // An empty function draws nothing.
    void setScene(Scene scene);
    // The whole window as one change. An empty, inverted or not finite window, or one the scale
    // overflows at the present size (too wide to measure, too narrow for the pixels), raises
    // std::invalid_argument ("MinX should be smaller than MaxX", ...) and changes nothing.
    void setWindow(Extended minX, Extended maxX, Extended minY, Extended maxY);

    // The scene as an image, or written to a file by its suffix (PNG and other raster formats,
    // SVG, PDF); see Export.h. The screen keeps its picture; EInvalidOperation without a scene.
    QImage renderPicture(const TPictureOptions& options);
    void exportPicture(const QString& path, const TPictureOptions& options);
    // The file named by its bytes (QFile::encodeName's form), for a name that is not UTF-8.
    void exportPictureToEncodedPath(const QByteArray& encodedPath, const TPictureOptions& options);

    // The view's parameters. A value that is not finite, or one the axes cannot take (they
    // overflow, a Zoom of 0 divides by zero), raises std::invalid_argument when called directly.
    double longitude() const;
    double latitude() const;
    double viewSize() const;
    double zoom() const;
    double distance() const;
    // Whether the mouse, the wheel and keys move the view.
    bool navigationEnabled() const;
    bool fittedFrame() const;
    Readout readout() const { return readout_; }
    Shading shading() const;
    // The box the scene occupies (TVarnel::SetSceneBounds); with the frame fitted, the window
    // fits it. Bounds not finite or inverted raise std::invalid_argument and change nothing.
    void setSceneBounds(const TPoint3D& low, const TPoint3D& high);
    // The point under the widget's pixel (x, y), as pointHovered would carry it.
    PickedPoint pointAt(int x, int y);

    // 400 x 400 pixels wanted, 64 x 64 at least; the widget expands.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public Q_SLOTS:
    // The properties' setters. A refused view value raises std::invalid_argument where the
    // program calls, and goes to drawFailed where Qt calls; nothing changes then.
    void setLongitude(double value);
    void setLatitude(double value);
    void setViewSize(double value);
    void setZoom(double value);
    void setDistance(double value);
    void setNavigationEnabled(bool value);
    void setFittedFrame(bool value);
    void setReadout(Readout value);
    // Redraws with the new shading.
    void setShading(Shading value);
    // Asks for the scene to be called; requests coalesce into one call.
    void redraw();
    // Back to the view the program set up, as a double-click does (see TNavigation::GoHome).
    void resetView();

Q_SIGNALS:
    // Once per turn of the event loop in which the view changed, before the scene redraws.
    void viewChanged();
    // navigationEnabled changed to enabled.
    void navigationEnabledChanged(bool enabled);
    // The message of an error the widget caught: the scene's, or a refusal where Qt called.
    void drawFailed(const QString& message);
    void fittedFrameChanged(bool fitted);
    void readoutChanged(varnel::VarnelWidget::Readout readout);
    void shadingChanged(varnel::VarnelWidget::Shading shading);
    // The point under the pointer as it moves (not valid where none is found) or leaves.
    void pointHovered(const varnel::PickedPoint& point);

protected:
    // Qt's events: a resize or a show asks for a drawing, a paint only shows what was drawn, and
    // input sent to the widget goes on to the control.
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    // The control's widget's pointer moves and leaves, for the read-out.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ViewChanged();
    void Draw();
    // The setters as Qt's property system calls them: never raising.
    void writeLongitude(double value);
    void writeLatitude(double value);
    void writeViewSize(double value);
    void writeZoom(double value);
    void writeDistance(double value);
    void SetParameter(const char* name, double value, void (TViewer::*set)(Extended), Extended (TViewer::*get)() const);
    void WriteProperty(double value, void (VarnelWidget::*set)(double));
    // Whether Qt makes the present call of a setter: a signal's connection.
    bool CalledByQt() const;
    // Mouse, wheel and key events sent to this widget, passed on to the control's widget.
    bool ForwardInput(QEvent* event);
    bool forwarding_ = false;
    bool writing_ = false;  // inside WriteProperty, whose setter call raises to it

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
    Readout readout_ = Readout::StatusTip;
    QLabel* overlay_ = nullptr;  // a child, made for Readout::Overlay
    void ShowPoint(const PickedPoint& point);
};

}  // namespace varnel
