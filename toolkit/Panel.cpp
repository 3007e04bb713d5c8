/*
 * Draws a panel as nested rings around a fill and a caption, and reports the area inside them to
 * its children. The fill is left to Qt through the palette; the paint hook adds the bevels and the
 * text. The hook and FrameWidth work out the same insets separately, so a change to one needs the
 * same change in the other.
 */
#include "Panel.h"

#include "HostWidget.h"
#include "QtBridge.h"

#include <QPainter>
#include <QPalette>
#include <QString>

#include <algorithm>

namespace varnel {

namespace {

constexpr TColor BevelHighlight = clWhite;
constexpr TColor BevelShadow = 0xA0A0A0;

// A bevel of the given width just inside rect; gives the rect inside it.
QRect DrawBevel(QPainter& painter, QRect rect, TBevelCut cut, int width)
{
    if (cut == bvNone)
        return rect;
    const QColor topLeft = ToQColor(cut == bvRaised ? BevelHighlight : BevelShadow);
    const QColor bottomRight = ToQColor(cut == bvRaised ? BevelShadow : BevelHighlight);
    // Each pass draws one ring a pixel wide and shrinks rect; it stops early when a wide bevel has
    // used up a small panel.
    for (int k = 0; k < width && rect.width() > 0 && rect.height() > 0; ++k) {
        painter.fillRect(rect.left(), rect.top(), rect.width(), 1, topLeft);
        painter.fillRect(rect.left(), rect.top(), 1, rect.height(), topLeft);
        // Drawn after the top and left edges, these two take the shared corners at the bottom left
        // and top right.
        painter.fillRect(rect.left(), rect.bottom(), rect.width(), 1, bottomRight);
        painter.fillRect(rect.right(), rect.top(), 1, rect.height(), bottomRight);
        rect.adjust(1, 1, -1, -1);
    }
    return rect;
}

}  // namespace

TPanel::TPanel(TComponent* owner) : TWinControl(owner)
{
    auto* host = static_cast<HostWidget*>(Widget());
    host->setAutoFillBackground(true);
    SetColor(color_);
    host->onPaint = [this](QPainter& painter) {
        QRect rect = Widget()->rect();
        rect = DrawBevel(painter, rect, bevelOuter_, bevelWidth_);
        // With both bevels, bevel width 1 and border width 1, a 200 x 200 panel goes from 200 to
        // 198 after the outer bevel, to 196 here and to 194 after the inner one.
        rect.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
        rect = DrawBevel(painter, rect, bevelInner_, bevelWidth_);
        if (!caption_.empty()) {
            painter.setPen(Widget()->palette().color(QPalette::WindowText));
            // An "&" in the caption is not shown but underlines the next character; "&&" shows a
            // single one.
            painter.drawText(rect, Qt::AlignCenter | Qt::TextShowMnemonic, QString::fromStdString(caption_));
        }
    };
}

void TPanel::SetCaption(std::string value)
{
    caption_ = std::move(value);
    Invalidate();
}

void TPanel::SetBevelOuter(TBevelCut value)
{
    bevelOuter_ = value;
    FrameChanged();
}

void TPanel::SetBevelInner(TBevelCut value)
{
    bevelInner_ = value;
    FrameChanged();
}

void TPanel::SetBevelWidth(int value)
{
    bevelWidth_ = std::clamp(value, 1, QWIDGETSIZE_MAX);
    FrameChanged();
}

void TPanel::SetBorderWidth(int value)
{
    borderWidth_ = std::clamp(value, 0, QWIDGETSIZE_MAX);
    FrameChanged();
}

void TPanel::SetColor(TColor value)
{
    color_ = value;
    // An opaque palette colour with autoFillBackground: Qt treats the panel as opaque.
    QPalette palette = Widget()->palette();
    palette.setColor(QPalette::Window, ToQColor(color_));
    Widget()->setPalette(palette);
    Invalidate();
}

int TPanel::FrameWidth() const
{
    // A bevel of bvNone adds nothing, whatever bevelWidth_ holds. At the limits the sum is 3 x
    // 16,777,215 = 50,331,645, far within an int.
    return (bevelOuter_ != bvNone ? bevelWidth_ : 0) + borderWidth_ + (bevelInner_ != bvNone ? bevelWidth_ : 0);
}

TRect TPanel::ClientRect() const
{
    const int f = FrameWidth();
    // When the frame is wider than the panel, the maxima give an empty rectangle at (f, f) instead
    // of a negative size.
    return {f, f, std::max(f, Width() - f), std::max(f, Height() - f)};
}

void TPanel::FrameChanged()
{
    // A new frame width moves the aligned children as well as the bevels, so both a layout and a
    // repaint are needed.
    Realign();
    Invalidate();
}

}  // namespace varnel
