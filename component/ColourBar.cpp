#include "ColourBar.h"

#include "Canvas.h"
#include "Ticks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace varnel {

namespace {

constexpr int Gap = 3;         // pixels between a tick's end and its label, the strip and the title
constexpr int Margin = 2;      // pixels two labels keep between them
constexpr int TickSpacing = 50;

bool Overlap(const TRect& a, const TRect& b)
{
    return a.Left < b.Right + Margin && b.Left < a.Right + Margin && a.Top < b.Bottom + Margin
        && b.Top < a.Bottom + Margin;
}

// The strip's row of a value of the ticks' range: lo on the bottom row, hi on the top one.
int RowOf(double value, const TTicks& ticks, const TRect& strip)
{
    const double f = (value - ticks.lo) / (ticks.hi - ticks.lo);
    return strip.Bottom - 1 - int(std::lround(f * (strip.Height() - 1)));
}

// The same double to the bit (-0 is not 0: the ticks' lo and hi keep the sign).
bool Same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Row k from the bottom shows the map at k / (rows - 1).
TColor StripColour(TColourMap map, int rows, int k) { return MapColour(map, rows == 1 ? 0.5 : k / double(rows - 1)); }

// n pixels of one colour from p on.
void FillRow(std::uint32_t* p, int n, std::uint32_t colour) { std::fill_n(p, n, colour); }

}  // namespace

struct TColourBar::TLayout {
    const TTicks* ticks;
    std::vector<int> rows;  // of the ticks
    std::vector<TBarLabel> labels;
};

const TTicks& TColourBar::Ticks(double lo, double hi, int wanted)
{
    if (!ticks_ || !Same(ticksLo_, lo) || !Same(ticksHi_, hi) || ticksWanted_ != wanted) {
        ticks_.reset();  // a failed choice keeps nothing
        ticks_ = NiceTicks(lo, hi, wanted);
        ticksLo_ = lo, ticksHi_ = hi, ticksWanted_ = wanted;
    }
    return *ticks_;
}

TColourBar::TLayout TColourBar::Layout(TVarnel& view, double lo, double hi, const TRect& strip, std::string_view title)
{
    TCanvas& canvas = view.Canvas();
    const TFont& font = view.Font();
    if (strip.Width() <= 0 || strip.Height() <= 0)
        throw std::invalid_argument("A colour bar needs a strip with width and height, not " + std::to_string(strip.Width())
                                    + " x " + std::to_string(strip.Height()) + " pixels");
    TLayout bar;
    bar.ticks = &Ticks(lo, hi, WantedTicks(strip.Height(), TickSpacing));
    const TFont saved = canvas.Font();
    TFont upright = font;
    upright.SetEscapement(0);
    canvas.Font() = upright;
    try {
        const int height = canvas.TextHeight();
        std::vector<TBarLabel> candidates;
        const int left = strip.Right + 1 + ColourBarTickLength + Gap;
        for (std::size_t i = 0; i < bar.ticks->values.size(); ++i) {
            const int row = RowOf(bar.ticks->values[i], *bar.ticks, strip);
            bar.rows.push_back(row);
            const std::string& text = bar.ticks->labels[i];
            const int top = row - height / 2;
            candidates.push_back({text, {left, top, left + canvas.TextWidth(text), top + height}});
        }
        for (std::size_t stride = 1; stride <= candidates.size(); ++stride) {
            bar.labels.clear();
            for (std::size_t i = 0; i < candidates.size(); ++i)
                if (bar.ticks->multiples[i] % std::int64_t(stride) == 0)
                    bar.labels.push_back(candidates[i]);
            if (bar.labels.empty())
                for (std::size_t i = 0; i < candidates.size(); i += stride)
                    bar.labels.push_back(candidates[i]);
            bool clear = true;
            for (std::size_t i = 0; i + 1 < bar.labels.size() && clear; ++i)
                clear = !Overlap(bar.labels[i].rect, bar.labels[i + 1].rect);  // in a column: neighbours suffice
            if (clear)
                break;
        }
        if (!title.empty()) {
            const int width = canvas.TextWidth(title);
            const int x = strip.Left + strip.Width() / 2 - width / 2, bottom = strip.Top - 1 - Gap;
            bar.labels.push_back({std::string(title), {x, bottom - height, x + width, bottom}});
        }
    } catch (...) {
        canvas.Font() = saved;
        throw;
    }
    canvas.Font() = saved;
    return bar;
}

// The last strip's pixels: a plot draws the same bar frame after frame, and a row copied costs
// far less than a row filled (and each colour an interpolation). Null for a strip too large to
// keep.
const std::uint32_t* TColourBar::StripPixels(TColourMap map, int width, int rows)
{
    constexpr std::int64_t most = 1 << 20;  // pixels
    if (std::int64_t(width) * rows > most)
        return nullptr;
    if (strip_.empty() || stripMap_ != map || stripWidth_ != width || stripRows_ != rows) {
        strip_.clear();  // a failed fill keeps nothing
        strip_.resize(std::size_t(width) * std::size_t(rows));
        for (int y = 0; y < rows; ++y)
            std::fill_n(strip_.begin() + std::ptrdiff_t(y) * width, width,
                        0xFF000000u | StripColour(map, rows, rows - 1 - y));
        stripMap_ = map, stripWidth_ = width, stripRows_ = rows;
    }
    return strip_.data();
}

std::vector<TBarLabel> TColourBar::Labels(TVarnel& view, double lo, double hi, TRect strip, std::string_view title)
{
    return Layout(view, lo, hi, strip, title).labels;
}

void TColourBar::Draw(TVarnel& view, TColourMap map, double lo, double hi, TRect strip, std::string_view title)
{
    TCanvas& canvas = view.Canvas();
    const TLayout bar = Layout(view, lo, hi, strip, title);
    const TPen savedPen = canvas.Pen();
    const TBrush savedBrush = canvas.Brush();
    const TFont savedFont = canvas.Font();
    try {
        const std::optional<TPixelTarget> target = canvas.Observed() ? std::nullopt : canvas.DirectTarget();
        if (target) {
            const std::uint32_t* const kept = StripPixels(map, strip.Width(), strip.Height());
            const int left = std::max(strip.Left, 0), right = std::min(strip.Right, target->width);
            for (int y = std::max(strip.Top, 0); y < std::min(strip.Bottom, target->height) && left < right; ++y) {
                std::uint32_t* line = target->pixels + std::ptrdiff_t(y) * target->perLine + left;
                if (kept)
                    std::memcpy(line, kept + std::ptrdiff_t(y - strip.Top) * strip.Width() + (left - strip.Left),
                                std::size_t(right - left) * sizeof(std::uint32_t));
                else
                    FillRow(line, right - left, 0xFF000000u | StripColour(map, strip.Height(), strip.Bottom - 1 - y));
            }
        } else {
            // A line per row: its end pixel is left out, which is the strip's Right. (A rectangle
            // one row high is a degenerate one to a painter, which loses its first column.)
            for (int y = strip.Top; y < strip.Bottom; ++y) {
                canvas.Pen() = TPen();
                canvas.Pen().SetColor(StripColour(map, strip.Height(), strip.Bottom - 1 - y));
                canvas.MoveTo(strip.Left, y);
                canvas.LineTo(strip.Right, y);
            }
        }

        // The outline as four lines (far cheaper than a rectangle on the layer): each leaves out
        // its end with the larger coordinate, so the corner they all miss is a line of its own.
        canvas.Pen() = view.Pen();
        const int left = strip.Left - 1, top = strip.Top - 1, right = strip.Right, bottom = strip.Bottom;
        canvas.MoveTo(left, top);
        canvas.LineTo(right, top);
        canvas.LineTo(right, bottom);
        canvas.LineTo(left, bottom);
        canvas.LineTo(left, top);
        canvas.MoveTo(right, bottom);
        canvas.LineTo(right, bottom);
        for (int row : bar.rows) {
            canvas.MoveTo(strip.Right + 1, row);
            canvas.LineTo(strip.Right + 1 + ColourBarTickLength, row);
        }
        TFont upright = view.Font();
        upright.SetEscapement(0);
        canvas.Font() = upright;
        for (const TBarLabel& label : bar.labels)
            canvas.TextOut(label.rect.Left, label.rect.Top, label.text);
    } catch (...) {
        canvas.Pen() = savedPen;
        canvas.Brush() = savedBrush;
        canvas.Font() = savedFont;
        throw;
    }
    canvas.Pen() = savedPen;
    canvas.Brush() = savedBrush;
    canvas.Font() = savedFont;
}

std::vector<TBarLabel> ColourBarLabels(TVarnel& view, double lo, double hi, TRect strip, std::string_view title)
{
    return TColourBar().Labels(view, lo, hi, strip, title);
}

void DrawColourBar(TVarnel& view, TColourMap map, double lo, double hi, TRect strip, std::string_view title)
{
    TColourBar().Draw(view, map, lo, hi, strip, title);
}

}  // namespace varnel
