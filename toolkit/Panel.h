#pragma once
// TPanel: a container with a bevelled frame, a fill colour and an optional caption, centred.
//
// The frame, from the outside in: the outer bevel, a border of BorderWidth pixels in the panel's
// colour, the inner bevel; each bevel that is not bvNone is BevelWidth pixels wide. Aligned
// children share what lies inside the frame, so a 200 x 200 panel with both bevels, bevel width 1
// and border width 1 places them from (3, 3) in 194 x 194 pixels.
//
// The panel paints its whole area opaquely. That matters: a child's repaint then stops at the
// panel and never reaches the form.

#include "ToolkitExport.h"

#include "Types.h"
#include "WinControl.h"

#include <string>

namespace varnel {

// A bevel: none, sunk into the panel, or standing out of it.
enum TBevelCut { bvNone, bvLowered, bvRaised };

class VARNEL_TOOLKIT_EXPORT TPanel : public TWinControl {
public:
    // A raised outer bevel, no inner bevel, bevel width 1, no border, the button-face colour.
    explicit TPanel(TComponent* owner = nullptr);

    // Drawn centred; empty by default.
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string value);

    // The frame's bevels, outside and inside the border (see TPanel).
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut value);
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut value);
    // Both widths are taken within their range, at most 16,777,215 (the largest widget), so that
    // the frame's sum fits an int.
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int value);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);

    // What fills the panel and its border.
    TColor Color() const { return color_; }
    void SetColor(TColor value);

    // Inside the frame.
    TRect ClientRect() const override;

private:
    int FrameWidth() const;
    void FrameChanged();

    std::string caption_;
    TBevelCut bevelOuter_ = bvRaised;
    TBevelCut bevelInner_ = bvNone;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    TColor color_ = clBtnFace;
};

}  // namespace varnel
