#include "VarnelWidget.h"

#include "Navigation.h"
#include "Rehearsal.h"
#include "Varnel.h"
#include "WinControl.h"

#include <QEvent>
#include <QMetaObject>
#include <QPalette>
#include <QtGlobal>

#include <cmath>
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
    navigation_ = std::make_unique<TNavigation>(*control_);
    setFocusProxy(control_->Widget());

    viewerFollow_ = control_->Viewer().Follow([this] { ViewChanged(); });
    windowFollow_ = control_->FollowWindow([this] { ViewChanged(); });
}

VarnelWidget::~VarnelWidget()
{
    // The navigation gives the control's events back before the control goes.
    navigation_.reset();
    control_.reset();
    host_.reset();
}

TVarnel& VarnelWidget::Control() { return *control_; }
TNavigation& VarnelWidget::Navigation() { return *navigation_; }

void VarnelWidget::SetScene(Scene scene)
{
    // The program's function is held by a shared pointer that each call copies before it runs
    // it: a scene that replaces itself keeps its captures until it returns.
    Scene old = std::exchange(scene_, nullptr);
    if (scene) {
        scene_ = [held = std::make_shared<const Scene>(std::move(scene))](TVarnel& v) {
            const std::shared_ptr<const Scene> running = held;
            (*running)(v);
        };
    }
    Redraw();
    // old goes last: destroying its captures runs the program's code too.
}

void VarnelWidget::SetWindow(Extended minX, Extended maxX, Extended minY, Extended maxY)
{
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY))
        throw std::invalid_argument("The window's bounds must be finite numbers");
    if (!(minX < maxX))
        throw std::invalid_argument("MinX should be smaller than MaxX");
    if (!(minY < maxY))
        throw std::invalid_argument("MinY should be smaller than MaxY");
    try {
        static_cast<void>(control_->ScaleFor(minX, maxX, minY, maxY));
    } catch (const EMathError&) {
        if (!std::isfinite(maxX - minX) || !std::isfinite(maxY - minY))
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
            try {
                control_->SetWindow(old[0], old[1], old[2], old[3]);
            } catch (...) {
            }
        }
        throw;
    }
}

void VarnelWidget::Redraw()
{
    if (drawQueued_)
        return;
    drawQueued_ = true;
    QMetaObject::invokeMethod(this, [this] { Draw(); }, Qt::QueuedConnection);
}

void VarnelWidget::ViewChanged()
{
    viewDirty_ = true;
    Redraw();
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
    drawnRatio_ = devicePixelRatioF();
    // The layer as the last complete drawing left it; the scene's first stroke copies it (the
    // image is shared until written), so a failure can put it back.
    const QImage lastGood = control_->Layer();
    QString failure;
    try {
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
    control_->RestoreLayer(lastGood);
    Q_EMIT drawFailed(failure);
}

double VarnelWidget::longitude() const { return double(control_->Viewer().Longitude()); }
void VarnelWidget::setLongitude(double value)
{
    SetAngle("longitude", value, &TViewer::SetLongitude, &TViewer::Longitude);
}
double VarnelWidget::latitude() const { return double(control_->Viewer().Latitude()); }
void VarnelWidget::setLatitude(double value)
{
    SetAngle("latitude", value, &TViewer::SetLatitude, &TViewer::Latitude);
}
void VarnelWidget::writeLongitude(double value) { WriteProperty(value, &VarnelWidget::setLongitude); }
void VarnelWidget::writeLatitude(double value) { WriteProperty(value, &VarnelWidget::setLatitude); }

void VarnelWidget::SetAngle(const char* name, double value, void (TViewer::*set)(Extended),
                            Extended (TViewer::*get)() const)
{
    if (!std::isfinite(value))
        throw std::invalid_argument(std::string("The ") + name + " must be a finite number");
    TViewer& viewer = control_->Viewer();
    try {
        TViewer scratch;
        StandWhere(viewer, scratch);
        (scratch.*set)(value);
    } catch (const EMathError& error) {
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
    QString failure;
    try {
        (this->*set)(value);
        return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    if (alive)
        Q_EMIT drawFailed(failure);
}
bool VarnelWidget::navigationEnabled() const { return navigation_->Enabled(); }
void VarnelWidget::setNavigationEnabled(bool value) { navigation_->SetEnabled(value); }

QSize VarnelWidget::sizeHint() const { return {400, 400}; }
QSize VarnelWidget::minimumSizeHint() const { return {64, 64}; }

void VarnelWidget::resizeEvent(QResizeEvent*)
{
    host_->Widget()->setGeometry(rect());
    Redraw();
}

void VarnelWidget::showEvent(QShowEvent*) { Redraw(); }

void VarnelWidget::paintEvent(QPaintEvent*)
{
    // Painting only blits (the background; the control paints its own layer). A ratio that changed
    // without an event we saw asks for a drawing after this pass.
    if (scene_ && drawnRatio_ != 0 && devicePixelRatioF() != drawnRatio_)
        Redraw();
}

bool VarnelWidget::event(QEvent* event)
{
    if (event->type() == QEvent::ScreenChangeInternal)
        Redraw();
    return QWidget::event(event);
}

}  // namespace varnel
