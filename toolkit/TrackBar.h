#pragma once
// TTrackBar: a slider over the whole numbers Min..Max. A horizontal slider has its minimum at the
// left, a vertical one at the top. An arrow key moves it by LineSize, Page Up, Page Down or a
// click in the channel by PageSize.
//
// OnChange fires for each move the user makes (a drag step, the end of a drag, a click, a key,
// the wheel), never for a change made in code; inside it Position is already the new position.
// Positions are kept within Min..Max. OnChange may destroy the track bar: the move then ends
// there, and the slider widget is deleted from the event loop.

#include "ToolkitExport.h"

#include "Control.h"

class QSlider;

namespace varnel {

// Which way the slider runs.
enum TTrackBarOrientation { trHorizontal, trVertical };
// Where the tick marks lie: below (right of) the channel, above (left of) it, or both.
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
// No tick marks, or one every Frequency positions.
enum TTickStyle { tsNone, tsAuto };

class VARNEL_TOOLKIT_EXPORT TTrackBar : public TControl {
public:
    // Range 0..10, position 0, horizontal, ticks every 1 below or right, line size 1, page size 2.
    explicit TTrackBar(TComponent* owner = nullptr);

    // The range and the position; setting one end past the other moves the other end to it.
    int Min() const;
    void SetMin(int value);
    int Max() const;
    void SetMax(int value);
    int Position() const;
    // Clamped to Min..Max; fires nothing.
    void SetPosition(int value);

    // Horizontal by default.
    TTrackBarOrientation Orientation() const { return orientation_; }
    void SetOrientation(TTrackBarOrientation value);
    // Tick marks every Frequency positions, on the side(s) TickMarks says; none with tsNone.
    int Frequency() const { return frequency_; }
    void SetFrequency(int value);
    TTickMark TickMarks() const { return tickMarks_; }
    void SetTickMarks(TTickMark value);
    TTickStyle TickStyle() const { return tickStyle_; }
    void SetTickStyle(TTickStyle value);

    // How far an arrow key moves the slider, and Page Up, Page Down or a click in the channel.
    int LineSize() const;
    void SetLineSize(int value);
    int PageSize() const;
    void SetPageSize(int value);

    // Fired for each move the user makes (see TTrackBar).
    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }

private:
    void ApplyTicks();
    void Changed();

    QSlider* slider_;
    TTrackBarOrientation orientation_ = trHorizontal;
    int frequency_ = 1;
    TTickMark tickMarks_ = tmBottomRight;
    TTickStyle tickStyle_ = tsAuto;
    TNotifyEvent onChange_;
};

}  // namespace varnel
