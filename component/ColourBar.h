#pragma once
// A colour bar: a colour map shown as a vertical strip, with its range and nice ticks beside it.
//
// The strip fills the rectangle given in the canvas's pixels (Right and Bottom exclusive; device
// pixels in HighResolution): row k from the bottom shows the map at k / (rows - 1), lo on the
// bottom row and hi on the top one, so a 256-row strip shows a 256-entry table's entries. It is
// outlined one pixel outside with the control's Pen; tick marks ColourBarTickLength pixels long go
// right from the outline at nice numbers of [lo, hi] (about one per 50 pixels), labelled to their
// right in the control's Font and thinned (every second, third... tick) until no labels overlap;
// the title, if any, sits centred above. lo == hi stands for a range around it, as NiceTicks
// widens it.
//
// Drawn with the control's canvas: the strip straight into the layer's pixels where the canvas
// lends them, else as a line per row, so it reaches every target the control draws to. The
// control's pen and the canvas's brush and font are restored afterwards.
// Refused with std::invalid_argument: a NaN or infinite lo or hi, lo > hi, an empty strip.

#include "VarnelExport.h"

#include "ColourMap.h"
#include "Varnel.h"

#include "Ticks.h"
#include "Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// A label of a colour bar as laid out: a tick's number or the title.
struct VARNEL_EXPORT TBarLabel {
    std::string text;  // the text as drawn
    TRect rect;  // the canvas rectangle the text's cell covers
};

// The length of the bar's tick marks, in the canvas's pixels.
inline constexpr int ColourBarTickLength = 4;

// A colour bar drawn frame after frame. It keeps its last ticks while the range and the strip's
// height hold, and the strip's pixels while the map and the strip's size hold, so that a plot's
// frames do not choose and write them afresh. One object is drawn by one thread at a time.
class VARNEL_EXPORT TColourBar {
public:
    // The labels Draw draws, title last.
    std::vector<TBarLabel> Labels(TVarnel& view, double lo, double hi, TRect strip, std::string_view title = {});
    // Draws map over [lo, hi] as a strip filling strip, outlined, with its ticks, labels and title.
    void Draw(TVarnel& view, TColourMap map, double lo, double hi, TRect strip, std::string_view title = {});

private:
    struct TLayout;
    TLayout Layout(TVarnel& view, double lo, double hi, const TRect& strip, std::string_view title);
    const TTicks& Ticks(double lo, double hi, int wanted);
    const std::uint32_t* StripPixels(TColourMap map, int width, int rows);

    std::optional<TTicks> ticks_;
    double ticksLo_ = 0, ticksHi_ = 0;
    int ticksWanted_ = 0;
    std::vector<std::uint32_t> strip_;  // top row first, as the layer takes them
    TColourMap stripMap_{};
    int stripWidth_ = 0, stripRows_ = 0;
};

// TColourBar().Labels(...): the labels DrawColourBar draws, title last.
VARNEL_EXPORT std::vector<TBarLabel> ColourBarLabels(TVarnel& view, double lo, double hi, TRect strip, std::string_view title = {});
// TColourBar().Draw(...), keeping nothing for the next frame.
VARNEL_EXPORT void DrawColourBar(TVarnel& view, TColourMap map, double lo, double hi, TRect strip, std::string_view title = {});

}  // namespace varnel
