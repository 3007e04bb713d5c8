#include "VarnelWidget.h"

#include "Navigation.h"
#include "Varnel.h"
#include "WinControl.h"

#include <QEvent>
#include <QMetaObject>
#include <QPalette>

#include <cmath>
#include <stdexcept>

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
    scene_ = std::move(scene);
    Redraw();
}

void VarnelWidget::SetWindow(Extended minX, Extended maxX, Extended minY, Extended maxY)
{
    if (!Math::IsFinite(minX) || !Math::IsFinite(maxX) || !Math::IsFinite(minY) || !Math::IsFinite(maxY))
        throw std::invalid_argument("The window's bounds must be finite numbers");
    if (!(minX < maxX))
        throw std::invalid_argument("MinX should be smaller than MaxX");
    if (!(minY < maxY))
        throw std::invalid_argument("MinY should be smaller than MaxY");
    control_->SetWindow(minX, maxX, minY, maxY);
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
    drawQueued_ = false;
    if (viewDirty_) {
        viewDirty_ = false;
        Q_EMIT viewChanged();
    }
    if (!scene_)
        return;
    drawnRatio_ = devicePixelRatioF();
    // The layer as the last complete drawing left it; the scene's first stroke copies it (the
    // image is shared until written), so a failure can put it back.
    const QImage lastGood = control_->Layer();
    try {
        scene_(*control_);
        return;
    } catch (const std::exception& error) {
        control_->RestoreLayer(lastGood);
        Q_EMIT drawFailed(QString::fromUtf8(error.what()));
    } catch (...) {
        control_->RestoreLayer(lastGood);
        Q_EMIT drawFailed(QStringLiteral("Unknown error"));
    }
}

double VarnelWidget::longitude() const { return double(control_->Viewer().Longitude()); }
void VarnelWidget::setLongitude(double value) { control_->Viewer().SetLongitude(value); }
double VarnelWidget::latitude() const { return double(control_->Viewer().Latitude()); }
void VarnelWidget::setLatitude(double value) { control_->Viewer().SetLatitude(value); }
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
