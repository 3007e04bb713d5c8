/*
 * Wraps a TVarnel control and its navigation in a QWidget and keeps the program's scene drawn on
 * it. Changes of the view, the window or the settings end in redraw, which keeps at most one Draw
 * queued; Draw announces a changed view, runs the scene and puts the old layer back if the scene
 * throws. The view's setters throw when called directly, but calls through signals or property
 * writers report by drawFailed. Handlers and scenes may delete the widget, so a TAliveGuard on
 * life_ tells whether members may still be touched.
 */
#include "VarnelWidget.h"

#include "Navigation.h"
#include "Rehearsal.h"
#include "Varnel.h"
#include "WinControl.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QMetaObject>
#include <QPalette>
#include <QtGlobal>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace varnel {

VarnelWidget::VarnelWidget(QWidget* parent)
    : QWidget(parent), host_(std::make_unique<TWinControl>()), control_(std::make_unique<TVarnel>())
{
    // Opaque, so that the control's updates stop here and never reach the program's widgets.
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    QWidget* hostWidget = host_->Widget();
    hostWidget->setParent(this);
    hostWidget->setGeometry(rect());
    hostWidget->show();
    control_->SetParent(host_.get());
    control_->SetAlign(alClient);
    control_->SetRaiseOnRefusal(true);
    navigation_ = std::make_unique<TNavigation>(*control_);
    // Focus given to this widget goes on to the control's widget, where the keys are handled.
    setFocusProxy(control_->Widget());

    viewerFollow_ = control_->Viewer().Follow([this] { ViewChanged(); });
    windowFollow_ = control_->FollowWindow([this] { ViewChanged(); });

    control_->SetFittedFrame(true);
    navigation_->SetZoomAtPointer(true);
    navigation_->SetCentreOnDoubleClick(true);
    // Without tracking, Qt sends mouse moves only while a button is held, and the readout in
    // eventFilter would miss plain hovering.
    control_->Widget()->setMouseTracking(true);
    control_->Widget()->installEventFilter(this);
}

VarnelWidget::~VarnelWidget()
{
    control_->Widget()->removeEventFilter(this);
    // The navigation gives the control's events back before the control goes.
    navigation_.reset();
    // The control goes before its container: a TWinControl destroyed first would detach the
    // control's widget and leave it without a parent.
    control_.reset();
    host_.reset();
}

TVarnel& VarnelWidget::control() { return *control_; }
TNavigation& VarnelWidget::navigation() { return *navigation_; }

void VarnelWidget::setScene(Scene scene)
{
    // The program's function is held by a shared pointer that each call copies before it runs
    // it: a scene that replaces itself keeps its captures until it returns.
    Scene old = std::exchange(scene_, nullptr);
    // An empty function must leave scene_ empty. Wrapped, it would look like a scene to the tests
    // of scene_ here and in the export methods, and fail only when called.
    if (scene) {
        scene_ = [held = std::make_shared<const Scene>(std::move(scene))](TVarnel& v) {
            const std::shared_ptr<const Scene> running = held;
            (*running)(v);
        };
    }
    redraw();
    // old goes last: destroying its captures runs the program's code too.
}

void VarnelWidget::setWindow(Extended minX, Extended maxX, Extended minY, Extended maxY)
{
    // Finiteness is tested first because the order tests below let a range from minus to plus
    // infinity through.
    if (!Math::IsFinite(minX) || !Math::IsFinite(maxX) || !Math::IsFinite(minY) || !Math::IsFinite(maxY))
        throw std::invalid_argument("The window's bounds must be finite numbers");
    // Equal bounds are refused too: 2 and 2 would give a window without width.
    if (!(minX < maxX))
        throw std::invalid_argument("MinX should be smaller than MaxX");
    if (!(minY < maxY))
        throw std::invalid_argument("MinY should be smaller than MaxY");
    try {
        // A rehearsal: the scale itself is dropped, and only whether the calculation raises
        // matters, while the control still has its old window.
        static_cast<void>(control_->ScaleFor(minX, maxX, minY, maxY));
    } catch (const EMathError&) {
        // Two finite bounds can lie too far apart: from minus the largest finite number to plus
        // that number the difference overflows to infinity. That tells a window too wide from one
        // too small.
        if (!Math::IsFinite(maxX - minX) || !Math::IsFinite(maxY - minY))
            throw std::invalid_argument("The window is too wide to measure");
        const TPoint pixels = control_->Extent();
        throw std::invalid_argument("The window is too small for the view's " + std::to_string(pixels.X) + " x "
                                    + std::to_string(pixels.Y) + " pixels");
    }
    const Extended old[] = {control_->MinX(), control_->MaxX(), control_->MinY(), control_->MaxY()};
    const TAliveGuard alive(life_);
    try {
        control_->SetWindow(minX, maxX, minY, maxY);
    } catch (...) {
        // A follower of the window failed: the old window goes back (they see that too), and the
        // error goes on.
        if (alive) {
            // A second failure while restoring is swallowed, so that the throw below passes on the
            // first one.
            try {
                control_->SetWindow(old[0], old[1], old[2], old[3]);
            } catch (...) {
            }
        }
        throw;
    }
}

void VarnelWidget::redraw()
{
    if (drawQueued_)
        return;
    // Further calls before Draw runs find the flag set and add nothing, so a change that reports
    // both the viewer and the window costs one drawing. The queued call is dropped if the widget
    // is deleted first.
    drawQueued_ = true;
    QMetaObject::invokeMethod(this, [this] { Draw(); }, Qt::QueuedConnection);
}

void VarnelWidget::ViewChanged()
{
    viewDirty_ = true;
    redraw();
}

void VarnelWidget::Draw()
{
    const TAliveGuard alive(life_);
    if (viewDirty_) {
        viewDirty_ = false;
        Q_EMIT viewChanged();
        if (!alive)
            return;
    }
    // Only now: what viewChanged's slots ask for, this call draws.
    drawQueued_ = false;
    if (!scene_)
        return;
    // Kept for paintEvent: drawn at ratio 1 and later painted at ratio 2, the picture is drawn
    // again.
    drawnRatio_ = devicePixelRatioF();
    // The layer as the last complete drawing left it; the scene's first stroke copies it (the
    // image is shared until written), so a failure can put it back.
    const QImage lastGood = control_->Layer();
    QString failure;
    try {
        // The scene may have deleted the widget, so the way out after success touches no member.
        scene_(*control_);
        return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    if (!alive) {
        qWarning("VarnelWidget: a scene deleted its widget and then failed: %s", qUtf8Printable(failure));
        return;
    }
    // The layer goes back before the signal, so drawFailed's slots already find the last good
    // picture in place.
    control_->RestoreLayer(lastGood);
    Q_EMIT drawFailed(failure);
}

double VarnelWidget::longitude() const { return double(control_->Viewer().Longitude()); }
double VarnelWidget::latitude() const { return double(control_->Viewer().Latitude()); }
double VarnelWidget::viewSize() const { return double(control_->Viewer().Size()); }
double VarnelWidget::zoom() const { return double(control_->Viewer().Zoom()); }
double VarnelWidget::distance() const { return double(control_->Viewer().Distance()); }

void VarnelWidget::setLongitude(double value)
{
    // An exception must not travel back through the signal that called this slot. The writer
    // catches it: it sets writing_ and calls this setter again, which then finds CalledByQt false
    // and goes on to SetParameter.
    if (CalledByQt())
        return writeLongitude(value);
    SetParameter("longitude", value, &TViewer::SetLongitude, &TViewer::Longitude);
}
void VarnelWidget::setLatitude(double value)
{
    if (CalledByQt())
        return writeLatitude(value);
    SetParameter("latitude", value, &TViewer::SetLatitude, &TViewer::Latitude);
}
void VarnelWidget::setViewSize(double value)
{
    if (CalledByQt())
        return writeViewSize(value);
    SetParameter("size", value, &TViewer::SetSize, &TViewer::Size);
}
void VarnelWidget::setZoom(double value)
{
    if (CalledByQt())
        return writeZoom(value);
    SetParameter("zoom", value, &TViewer::SetZoom, &TViewer::Zoom);
}
void VarnelWidget::setDistance(double value)
{
    if (CalledByQt())
        return writeDistance(value);
    SetParameter("distance", value, &TViewer::SetDistance, &TViewer::Distance);
}

// Each asks SetParameter through its setter with CalledByQt false: the wrapper catches.
void VarnelWidget::writeLongitude(double value) { WriteProperty(value, &VarnelWidget::setLongitude); }
void VarnelWidget::writeLatitude(double value) { WriteProperty(value, &VarnelWidget::setLatitude); }
void VarnelWidget::writeViewSize(double value) { WriteProperty(value, &VarnelWidget::setViewSize); }
void VarnelWidget::writeZoom(double value) { WriteProperty(value, &VarnelWidget::setZoom); }
void VarnelWidget::writeDistance(double value) { WriteProperty(value, &VarnelWidget::setDistance); }

// sender() is not null while a signal runs one of this object's slots. Without the test of
// writing_, a setter and its writer would call each other without end.
bool VarnelWidget::CalledByQt() const { return !writing_ && sender() != nullptr; }

// Tries the change on a scratch viewer, then makes it on the real one. A value the viewer's
// arithmetic refuses becomes std::invalid_argument with nothing stored; a failure during the real
// change puts the old value back. set and get must belong to the same parameter.
void VarnelWidget::SetParameter(const char* name, double value, void (TViewer::*set)(Extended),
                                Extended (TViewer::*get)() const)
{
    if (!std::isfinite(value))
        throw std::invalid_argument(std::string("The ") + name + " must be a finite number");
    TViewer& viewer = control_->Viewer();
    try {
        // The scratch viewer has no handlers, so the trial runs none of the program's code. It
        // takes over all five parameters first, because whether one value is possible depends on
        // the others.
        TViewer scratch;
        StandWhere(viewer, scratch);
        (scratch.*set)(value);
    } catch (const EMathError& error) {
        // Seventeen significant digits tell any two doubles apart; 0.1 appears as
        // 0.10000000000000001.
        throw std::invalid_argument("The view cannot take a " + std::string(name) + " of "
                                    + QString::number(value, 'g', 17).toStdString() + ": " + error.what());
    }
    const Extended old = (viewer.*get)();
    const TAliveGuard alive(life_);
    try {
        (viewer.*set)(value);
    } catch (...) {
        // A handler failed: the old value goes back (the handlers see that too), and the error goes on.
        if (alive) {
            try {
                (viewer.*set)(old);
            } catch (...) {
            }
        }
        throw;
    }
}

void VarnelWidget::WriteProperty(double value, void (VarnelWidget::*set)(double))
{
    const TAliveGuard alive(life_);
    // The former value is kept for nested writes: an inner one puts back true, and the outermost
    // puts back false.
    const bool wasWriting = std::exchange(writing_, true);
    QString failure;
    try {
        (this->*set)(value);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    if (!alive)
        return;
    writing_ = wasWriting;
    // isNull rather than isEmpty: an exception whose message is empty is still reported.
    if (!failure.isNull())
        Q_EMIT drawFailed(failure);
}

bool VarnelWidget::navigationEnabled() const { return navigation_->Enabled(); }
void VarnelWidget::setNavigationEnabled(bool value)
{
    // An unchanged value emits nothing, which also ends the loop when two properties are connected
    // to each other.
    if (value == navigation_->Enabled())
        return;
    navigation_->SetEnabled(value);
    Q_EMIT navigationEnabledChanged(value);
}

bool VarnelWidget::fittedFrame() const { return control_->FittedFrame(); }

void VarnelWidget::setFittedFrame(bool value)
{
    if (value == control_->FittedFrame())
        return;
    const TAliveGuard alive(life_);
    try {
        control_->SetFittedFrame(value);
    } catch (const std::exception& error) {
        // The window could not be fitted (the eye inside the bounds): the frame still centres.
        if (!alive)
            return;
        Q_EMIT drawFailed(QString::fromUtf8(error.what()));
    }
    // The guard is asked again because drawFailed's slots may have deleted the widget. After a
    // failed fit the setting still counts as changed, so the redraw and fittedFrameChanged follow.
    if (!alive)
        return;
    redraw();
    Q_EMIT fittedFrameChanged(value);
}

void VarnelWidget::setReadout(Readout value)
{
    if (value == readout_)
        return;
    readout_ = value;
    // An empty point hides an overlay left by the former mode; the new mode gets its text with the
    // next mouse move.
    ShowPoint({});
    Q_EMIT readoutChanged(value);
}

VarnelWidget::Shading VarnelWidget::shading() const
{
    return control_->Shading() == TMeshShading::Smooth ? Shading::Smooth : Shading::Flat;
}

void VarnelWidget::setShading(Shading value)
{
    if (value == shading())
        return;
    control_->SetShading(value == Shading::Smooth ? TMeshShading::Smooth : TMeshShading::Flat);
    redraw();
    Q_EMIT shadingChanged(value);
}

void VarnelWidget::setSceneBounds(const TPoint3D& low, const TPoint3D& high)
{
    try {
        // A refusal leaves as std::invalid_argument, like the other setters' errors, and skips the
        // redraw.
        control_->SetSceneBounds(low, high);
    } catch (const EInvalidOperation& error) {
        throw std::invalid_argument(error.what());
    }
    redraw();
}

PickedPoint VarnelWidget::pointAt(int x, int y)
{
    // The control fills the widget; with HighResolution its canvas counts device pixels.
    const TPoint extent = control_->Extent();
    const QSize logical = control_->SurfaceSize();
    TPoint pixel{x, y};
    // Scales logical to canvas pixels: with a surface of 400 x 300 and an extent of 800 x 600, the
    // point 100, 50 becomes 200, 100. The size test keeps an empty surface from dividing by zero.
    if (logical.width() > 0 && logical.height() > 0 && extent != TPoint{logical.width(), logical.height()})
        pixel = {int(double(x) * extent.X / logical.width()), int(double(y) * extent.Y / logical.height())};
    PickedPoint picked;
    // The mesh under the pixel wins; only when none is hit does the plane z = 0 answer. onMesh is
    // set before that fallback, so it tells the two apart.
    std::optional<TPoint3D> point = control_->PickMesh(pixel);
    picked.onMesh = point.has_value();
    if (!point)
        point = control_->PointOnPlane(pixel, {Point3D(0, 0, 1), 0});
    if (point) {
        picked.valid = true;
        picked.x = double(point->X);
        picked.y = double(point->Y);
        picked.z = double(point->Z);
    }
    return picked;
}

void VarnelWidget::ShowPoint(const PickedPoint& point)
{
    QString text;
    if (point.valid)
        text = QStringLiteral("x = %1   y = %2   z = %3%4")
                   .arg(QString::number(point.x, 'g', 6), QString::number(point.y, 'g', 6), QString::number(point.z, 'g', 6),
                        point.onMesh ? QString() : QStringLiteral("   (on z = 0)"));
    // An invalid point sends an empty text, which clears the tip shown before.
    if (readout_ == Readout::StatusTip) {
        QStatusTipEvent tip(text);
        QCoreApplication::sendEvent(this, &tip);
    }
    if (readout_ == Readout::Overlay && !text.isEmpty()) {
        if (!overlay_) {
            overlay_ = new QLabel(this);
            // The label lies over the control, so it lets the mouse through; otherwise hovering
            // over it would interrupt the readout.
            overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
            overlay_->setAutoFillBackground(true);
            overlay_->setMargin(3);
        }
        overlay_->setText(text);
        // Resized after each new text, since the numbers vary in length.
        overlay_->adjustSize();
        overlay_->move(4, 4);
        overlay_->show();
        overlay_->raise();
    }
    else if (overlay_)
        overlay_->hide();
}

bool VarnelWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (control_ && watched == control_->Widget() && (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave)) {
        const TAliveGuard alive(life_);
        PickedPoint point;
        try {
            // Leave computes nothing: the point stays at its defaults and is shown and emitted
            // like that.
            if (event->type() == QEvent::MouseMove) {
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                point = pointAt(at.x(), at.y());
            }
        } catch (const std::exception&) {
            // A view that cannot be inverted shows no point.
        }
        ShowPoint(point);
        // The base class call below would use the deleted widget.
        if (!alive)
            return false;
        Q_EMIT pointHovered(point);
    }
    return QWidget::eventFilter(watched, event);
}

void VarnelWidget::resetView()
{
    const TAliveGuard alive(life_);
    try {
        navigation_->GoHome();
    } catch (const std::exception& error) {
        if (alive)
            Q_EMIT drawFailed(QString::fromUtf8(error.what()));
    }
}

QSize VarnelWidget::sizeHint() const { return {400, 400}; }
QSize VarnelWidget::minimumSizeHint() const { return {64, 64}; }

void VarnelWidget::resizeEvent(QResizeEvent*)
{
    // Resizing the host makes it realign its children, and alClient then gives the control the
    // whole new area.
    host_->Widget()->setGeometry(rect());
    redraw();
}

void VarnelWidget::showEvent(QShowEvent*) { redraw(); }

void VarnelWidget::paintEvent(QPaintEvent*)
{
    // Painting only blits (the background; the control paints its own layer). A ratio that changed
    // without an event we saw asks for a drawing after this pass.
    if (scene_ && drawnRatio_ != 0 && devicePixelRatioF() != drawnRatio_)
        redraw();
}

bool VarnelWidget::ForwardInput(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::NativeGesture:
        break;
    default:
        return false;
    }
    // An event the control's widget left unaccepted comes back here as its parent: not again.
    if (forwarding_)
        return false;
    const TAliveGuard alive(life_);
    // Set around the call so that an event coming back up from the control's widget is not sent
    // down again, which would go on without end.
    forwarding_ = true;
    QCoreApplication::sendEvent(control_->Widget(), event);
    if (alive)
        forwarding_ = false;
    // True means that the event was passed on, not that the control used it; its accepted flag
    // tells that.
    return true;
}

bool VarnelWidget::event(QEvent* event)
{
    // Another screen may have another pixel ratio, so the layer is drawn again.
    if (event->type() == QEvent::ScreenChangeInternal)
        redraw();
    if (ForwardInput(event))
        return true;
    if (event->type() != QEvent::MetaCall)
        return QWidget::event(event);
    // A queued QMetaObject::invokeMethod of a slot: Qt's event loop must not see its refusal.
    const TAliveGuard alive(life_);
    QString failure;
    try {
        // Draw's queued call arrives here as well: it catches the scene's failures itself, but an
        // exception from a slot of viewChanged ends in the handlers below.
        return QWidget::event(event);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    if (alive)
        Q_EMIT drawFailed(failure);
    return true;
}

}  // namespace varnel
