#include "TrackBar.h"

#include "Dispatch.h"

#include <QSlider>

#include <algorithm>

namespace varnel {

TTrackBar::TTrackBar(TComponent* owner) : TControl(owner, new QSlider(Qt::Horizontal)), slider_(static_cast<QSlider*>(Widget()))
{
    slider_->setRange(0, 10);
    slider_->setSingleStep(1);
    slider_->setPageStep(2);
    slider_->setTracking(true);
    ApplyTicks();
    // The action's target is in sliderPosition(); value() catches up after the signal.
    QObject::connect(slider_, &QAbstractSlider::actionTriggered, slider_, [this](int action) {
        if (action != QAbstractSlider::SliderNoAction)
            Changed();
    });
    QObject::connect(slider_, &QAbstractSlider::sliderReleased, slider_, [this] { Changed(); });
}

int TTrackBar::Min() const { return slider_->minimum(); }
void TTrackBar::SetMin(int value) { slider_->setMinimum(value); }
int TTrackBar::Max() const { return slider_->maximum(); }
void TTrackBar::SetMax(int value) { slider_->setMaximum(value); }
int TTrackBar::Position() const { return slider_->sliderPosition(); }
void TTrackBar::SetPosition(int value) { slider_->setValue(std::clamp(value, Min(), Max())); }

void TTrackBar::SetOrientation(TTrackBarOrientation value)
{
    orientation_ = value;
    const bool vertical = value == trVertical;
    slider_->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    // Qt puts a vertical slider's minimum at the bottom; ours is at the top, and Up moves towards it.
    slider_->setInvertedAppearance(vertical);
    slider_->setInvertedControls(vertical);
    ApplyTicks();
}

void TTrackBar::SetFrequency(int value)
{
    frequency_ = std::max(1, value);
    ApplyTicks();
}

void TTrackBar::SetTickMarks(TTickMark value)
{
    tickMarks_ = value;
    ApplyTicks();
}

void TTrackBar::SetTickStyle(TTickStyle value)
{
    tickStyle_ = value;
    ApplyTicks();
}

int TTrackBar::LineSize() const { return slider_->singleStep(); }
void TTrackBar::SetLineSize(int value) { slider_->setSingleStep(value); }
int TTrackBar::PageSize() const { return slider_->pageStep(); }
void TTrackBar::SetPageSize(int value) { slider_->setPageStep(value); }

void TTrackBar::ApplyTicks()
{
    QSlider::TickPosition position = QSlider::NoTicks;
    if (tickStyle_ != tsNone) {
        switch (tickMarks_) {
        case tmBottomRight: position = QSlider::TicksBelow; break;  // below is right when vertical
        case tmTopLeft: position = QSlider::TicksAbove; break;
        case tmBoth: position = QSlider::TicksBothSides; break;
        }
    }
    slider_->setTickPosition(position);
    slider_->setTickInterval(frequency_);
}

void TTrackBar::Changed()
{
    if (onChange_) {
        // The handler may destroy the track bar (and onChange_); Qt's slider code then goes on
        // with the widget, which TControl keeps until the event loop.
        const TNotifyEvent handler = onChange_;
        TAliveGuard alive(*this);
        Dispatch([&] { handler(this); });
    }
}

}  // namespace varnel
