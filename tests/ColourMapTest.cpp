// Colour maps against their published tables, and the colour bar drawn from them.
#include "ColourBar.h"
#include "ColourMap.h"
#include "PainterTarget.h"
#include "Ticks.h"
#include "Support.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace varnel;

namespace {

TColor Rounded(double r, double g, double b)
{
    // lround rather than a plain cast: a cast would drop the fraction and put many channels one
    // below the published byte, such as 250.89 becoming 250 instead of 251.
    auto channel = [](double c) { return TColor(std::lround(c * 255)); };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

// One expected colour. value is the place in the map on the 0..1 scale that MapColour takes, and
// r, g, b stay unrounded fractions until Rounded turns them into bytes.
struct Sample {
    TColourMap map;
    double value;
    double r, g, b;  // as published
};

// Entries k of the 256-entry tables at k / 255, as printed in matplotlib 3.6's _cm_listed.py; for
// coolwarm, points of Moreland's 33 (at k / 32) and matplotlib's own 256-entry resampling of them
// between (its lookup table at k / 255, linear between the points).
const Sample Samples[] = {
    {TColourMap::Viridis, 0 / 255.0, 0.267004, 0.004874, 0.329415},
    {TColourMap::Viridis, 1 / 255.0, 0.26851, 0.009605, 0.335427},
    {TColourMap::Viridis, 37 / 255.0, 0.274128, 0.199721, 0.498911},
    {TColourMap::Viridis, 64 / 255.0, 0.229739, 0.322361, 0.545706},
    {TColourMap::Viridis, 100 / 255.0, 0.166617, 0.463708, 0.558119},
    {TColourMap::Viridis, 127 / 255.0, 0.128729, 0.563265, 0.551229},
    {TColourMap::Viridis, 128 / 255.0, 0.127568, 0.566949, 0.550556},
    {TColourMap::Viridis, 200 / 255.0, 0.440137, 0.811138, 0.340967},
    {TColourMap::Viridis, 254 / 255.0, 0.983868, 0.904867, 0.136897},
    {TColourMap::Viridis, 255 / 255.0, 0.993248, 0.906157, 0.143936},
    {TColourMap::Cividis, 0 / 255.0, 0.0, 0.135112, 0.304751},
    {TColourMap::Cividis, 1 / 255.0, 0.0, 0.138068, 0.311105},
    {TColourMap::Cividis, 37 / 255.0, 0.13683, 0.234216, 0.432148},
    {TColourMap::Cividis, 64 / 255.0, 0.263738, 0.307831, 0.422789},
    {TColourMap::Cividis, 100 / 255.0, 0.394568, 0.406236, 0.438986},
    {TColourMap::Cividis, 127 / 255.0, 0.485141, 0.482451, 0.470384},
    {TColourMap::Cividis, 128 / 255.0, 0.488697, 0.485318, 0.471008},
    {TColourMap::Cividis, 200 / 255.0, 0.769353, 0.707035, 0.408516},
    {TColourMap::Cividis, 254 / 255.0, 0.995503, 0.903866, 0.21237},
    {TColourMap::Cividis, 255 / 255.0, 0.995737, 0.909344, 0.217772},
    {TColourMap::Magma, 0 / 255.0, 0.001462, 0.000466, 0.013866},
    {TColourMap::Magma, 1 / 255.0, 0.002258, 0.001295, 0.018331},
    {TColourMap::Magma, 37 / 255.0, 0.140858, 0.068654, 0.324538},
    {TColourMap::Magma, 64 / 255.0, 0.316654, 0.07169, 0.48538},
    {TColourMap::Magma, 100 / 255.0, 0.537755, 0.156894, 0.506551},
    {TColourMap::Magma, 127 / 255.0, 0.709962, 0.212797, 0.477201},
    {TColourMap::Magma, 128 / 255.0, 0.716387, 0.214982, 0.47529},
    {TColourMap::Magma, 200 / 255.0, 0.992785, 0.594891, 0.410283},
    {TColourMap::Magma, 254 / 255.0, 0.987387, 0.984288, 0.742002},
    {TColourMap::Magma, 255 / 255.0, 0.987053, 0.991438, 0.749504},
    {TColourMap::CoolWarm, 0 / 32.0, 0.2298057, 0.298717966, 0.753683153},
    {TColourMap::CoolWarm, 1 / 32.0, 0.26623388, 0.353094838, 0.801466763},
    {TColourMap::CoolWarm, 9 / 32.0, 0.596262162, 0.726149107, 0.999836203},
    {TColourMap::CoolWarm, 16 / 32.0, 0.865395197, 0.86541021, 0.865395561},
    {TColourMap::CoolWarm, 22 / 32.0, 0.969954137, 0.694266682, 0.579375448},
    {TColourMap::CoolWarm, 32 / 32.0, 0.705673158, 0.01555616, 0.150232812},
    {TColourMap::CoolWarm, 1 / 255.0, 0.23437707945098038, 0.3055417303294118, 0.7596795275882353},
    {TColourMap::CoolWarm, 8 / 255.0, 0.26638146835294113, 0.35330440842352945, 0.8016373194980392},
    {TColourMap::CoolWarm, 77 / 255.0, 0.6247032376117647, 0.7483184872352941, 0.9987194655803922},
    {TColourMap::CoolWarm, 127 / 255.0, 0.863391831290196, 0.8650837958196078, 0.8676338842627451},
    {TColourMap::CoolWarm, 128 / 255.0, 0.8674276350862745, 0.864376599772549, 0.8626024620196079},
    {TColourMap::CoolWarm, 200 / 255.0, 0.9417279298235294, 0.5464134770196079, 0.429707070372549},
};

// Colours are compared as text so that a failure prints both as #rrggbb instead of decimal
// integers.
std::string Hex(TColor c)
{
    // Exactly enough for '#', six digits and the terminating zero. A colour with bits above
    // 0xFFFFFF would need more digits, and snprintf would cut the text short.
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", unsigned(c));
    return text;
}

TEST(ColourMapTest, MapsEqualThePublishedTablesAtTheirSamplePoints)
{
    for (const Sample& s : Samples)
        EXPECT_EQ(Hex(MapColour(s.map, s.value)), Hex(Rounded(s.r, s.g, s.b)))
            << "map " << int(s.map) << " at " << s.value * 255 << " / 255";
    // Grey needs no table: multiplying by 0x010101 copies k into all three channels, so k = 128
    // gives 0x808080.
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(MapColour(TColourMap::Grey, k / 255.0), TColor(k * 0x010101)) << k;
}

// The ends and the middle as matplotlib names them in hex.
TEST(ColourMapTest, EndsAndMiddleAsPublishedInHex)
{
    struct Named {
        TColourMap map;
        const char *low, *middle, *high;
    };
    // The middle is taken at 128 / 255, the upper of the two central entries, not at 0.5. It
    // matters for CoolWarm: that place is 16.06 on its 0..32 scale, slightly past the central
    // point, so the result is #dddcdc, whereas the point itself at 16 / 32 rounds to #dddddd.
    for (const Named& n : {Named{TColourMap::Viridis, "#440154", "#21918c", "#fde725"},
                           Named{TColourMap::Cividis, "#00224e", "#7d7c78", "#fee838"},
                           Named{TColourMap::Magma, "#000004", "#b73779", "#fcfdbf"},
                           Named{TColourMap::CoolWarm, "#3b4cc0", "#dddcdc", "#b40426"},
                           Named{TColourMap::Grey, "#000000", "#808080", "#ffffff"}}) {
        EXPECT_EQ(Hex(MapColour(n.map, 0)), n.low) << int(n.map);
        EXPECT_EQ(Hex(MapColour(n.map, 128 / 255.0)), n.middle) << int(n.map);
        EXPECT_EQ(Hex(MapColour(n.map, 1)), n.high) << int(n.map);
        // Outside 0..1 the map holds its ends; NaN counts as 0.
        EXPECT_EQ(Hex(MapColour(n.map, -5)), n.low);
        EXPECT_EQ(Hex(MapColour(n.map, 7)), n.high);
        EXPECT_EQ(Hex(MapColour(n.map, std::numeric_limits<double>::quiet_NaN())), n.low);
    }
}

// Between two entries the colour lies between theirs, channel by channel.
TEST(ColourMapTest, BetweenEntriesTheColourLiesBetweenThem)
{
    // Grey is not in this list; the loop over all 256 of its levels in the first test covers it.
    for (TColourMap map : {TColourMap::Viridis, TColourMap::Cividis, TColourMap::Magma, TColourMap::CoolWarm}) {
        // The number of entries sets the spacing, so that k / (entries - 1) lands on an entry and
        // k + 0.5 halfway between two. With the wrong count the points would straddle entries and
        // the bounds below would no longer have to hold.
        const int entries = map == TColourMap::CoolWarm ? 33 : 256;
        // Stops one short of the end because each pass also reads entry k + 1; the last pair is
        // 254 and 255, or 31 and 32 for CoolWarm.
        for (int k = 0; k + 1 < entries; ++k) {
            const TColor a = MapColour(map, k / double(entries - 1)), b = MapColour(map, (k + 1) / double(entries - 1));
            const TColor m = MapColour(map, (k + 0.5) / double(entries - 1));
            for (int shift : {16, 8, 0}) {
                const int ca = int(a >> shift & 0xFF), cb = int(b >> shift & 0xFF), cm = int(m >> shift & 0xFF);
                // A channel may rise or fall from one entry to the next, hence min and max instead
                // of a fixed order. Equality is allowed because neighbours often round to the same
                // byte. Between Viridis entries 254 and 255 red goes from 251 to 253, so the
                // halfway colour may have 251, 252 or 253.
                EXPECT_GE(cm, std::min(ca, cb)) << int(map) << " entry " << k;
                EXPECT_LE(cm, std::max(ca, cb)) << int(map) << " entry " << k;
            }
        }
    }
}

// Drops the alpha byte of Qt's 0xAARRGGBB. What is left has red in the high byte, the same layout
// Rounded builds, so pixels and map colours compare directly.
TColor Opaque(QRgb pixel) { return TColor(pixel & 0xFFFFFF); }

// A 256-row strip shows entry k on its k-th row from the bottom, across its whole width, on the
// layer and on a painter (where it is drawn as rectangles).
TEST(ColourMapTest, ColourBarStripShowsEachEntryOnItsRow)
{
    // 16 columns by 256 rows, with Right and Bottom exclusive. Having as many rows as the map has
    // entries is what lets row k be compared with k / 255 exactly; another height would need
    // another divisor.
    const TRect strip{20, 10, 36, 266};
    // Shared by both pictures so they are held to the same expectations. A failed ASSERT_EQ
    // returns from this lambda only, so the painter half still runs when the layer half fails.
    auto check = [&](const QImage& picture, const char* where) {
        for (int k = 0; k < 256; ++k) {
            // Row 0 is the lowest one inside the strip: k = 0 gives y = 265 and k = 255 gives y =
            // 10, the strip's Top.
            const int y = strip.Bottom - 1 - k;
            for (int x : {strip.Left, strip.Left + 7, strip.Right - 1})
                ASSERT_EQ(Hex(Opaque(picture.pixel(x, y))), Hex(MapColour(TColourMap::Magma, k / 255.0)))
                    << where << " row " << k << " x " << x;
        }
        // Both ends are checked against literal colours too, so a bar drawn upside down or a fault
        // shared with MapColour cannot go unnoticed here.
        EXPECT_EQ(Hex(Opaque(picture.pixel(strip.Left, strip.Bottom - 1))), "#000004") << where;
        EXPECT_EQ(Hex(Opaque(picture.pixel(strip.Left, strip.Top))), "#fcfdbf") << where;
    };
    PlacedView placed(200, 300);
    placed.view.Clear();
    varnel::DrawColourBar(placed.view, TColourMap::Magma, 0, 1, strip);
    // The layer is read only after the canvas has settled; the other tests here that read pixels
    // keep the same order.
    placed.view.Canvas().Settle();
    check(placed.view.Layer(), "layer");

    // A new QImage has undefined contents, so it is filled before the painter opens on it.
    QImage image(200, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the target and then the painter, in reverse order of declaration,
        // before the image's pixels are read.
        QPainter painter(&image);
        TPainterTarget target(placed.view, painter, QSize(200, 300));
        // The same call as for the layer; with the target alive its output is expected in the
        // image.
        varnel::DrawColourBar(placed.view, TColourMap::Magma, 0, 1, strip);
        placed.view.Canvas().ReleaseContext();
    }
    check(image, "painter");
}

// A bar drawn by one TColourBar after bars of other maps, sizes and ranges shows its own (nothing
// it keeps from the last is stale): every row the map's colour at its place, and the labels the
// ticks of its own range.
TEST(ColourBarTest, ABarAfterOthersShowsItsOwnColoursAndTicks)
{
    struct Bar {
        TColourMap map;
        double lo, hi;
        TRect strip;
    };
    // Most entries differ from the one before in a single respect, so a failure points to what was
    // kept. The last returns to the first strip but with another range, after bars of a different
    // size and map.
    const std::vector<Bar> bars{
        {TColourMap::Viridis, 0, 1, {30, 50, 50, 350}},
        {TColourMap::Magma, 0, 1, {30, 50, 50, 350}},     // another map
        {TColourMap::Magma, 0, 1, {30, 50, 44, 350}},     // narrower
        {TColourMap::Magma, 0, 1, {30, 80, 44, 280}},     // fewer rows
        {TColourMap::Magma, -40, 25, {30, 80, 44, 280}},  // another range
        {TColourMap::Viridis, -40, 25, {30, 50, 50, 350}},
    };
    PlacedView placed(200, 400);
    TVarnel& v = placed.view;
    // Declared outside the loop on purpose: a new object for each bar would have nothing left over
    // from the last, and the test would prove nothing.
    varnel::TColourBar drawn;
    for (const Bar& bar : bars) {
        SCOPED_TRACE(std::to_string(bar.strip.Width()) + " x " + std::to_string(bar.strip.Height()) + " over ["
                     + std::to_string(bar.lo) + ", " + std::to_string(bar.hi) + "]");
        // Without this, pixels of an earlier, larger bar would remain around a smaller one.
        v.Clear();
        drawn.Draw(v, bar.map, bar.lo, bar.hi, bar.strip);
        v.Canvas().Settle();
        const QImage& layer = v.Layer();
        const int rows = bar.strip.Height();
        // The bottom row stands for 0 and the top row for 1, so the divisor is rows - 1: with 300
        // rows, k = 299 gives exactly 1. The range lo..hi has no part in the colours, only in the
        // ticks.
        for (int k = 0; k < rows; ++k)
            for (int x : {bar.strip.Left, bar.strip.Right - 1})
                ASSERT_EQ(Hex(Opaque(layer.pixel(x, bar.strip.Bottom - 1 - k))), Hex(MapColour(bar.map, k / double(rows - 1))))
                    << "row " << k << " x " << x;
        EXPECT_EQ(Opaque(layer.pixel(bar.strip.Right, bar.strip.Top)), TColor(clBlack));  // the outline, just beyond
        const varnel::TTicks ticks = varnel::NiceTicks(bar.lo, bar.hi, varnel::WantedTicks(rows, 50));
        const std::vector<varnel::TBarLabel> labels = drawn.Labels(v, bar.lo, bar.hi, bar.strip);
        ASSERT_FALSE(labels.empty());
        // Labels may have been thinned, so each must be among the wanted ticks, but not every tick
        // need have a label. No title is passed, so every text here belongs to a tick.
        for (const varnel::TBarLabel& label : labels)
            EXPECT_NE(std::find(ticks.labels.begin(), ticks.labels.end(), label.text), ticks.labels.end()) << label.text;
    }
}

// Ticks at nice numbers of the range, each on the row of its value, labelled to the right of
// the strip and centred on that row; the title above the strip; the outline around it.
TEST(ColourBarTest, TicksLabelsAndTitleWhereTheValuesAre)
{
    PlacedView placed(200, 400);
    TVarnel& v = placed.view;
    // Red sets the ticks and outline apart from the strip's colours and from the black outline of
    // the test above.
    v.Pen().SetColor(clRed);
    const TRect strip{30, 50, 50, 350};  // 300 rows: six ticks wanted
    const std::vector<varnel::TBarLabel> labels = varnel::ColourBarLabels(v, -2.6, 3.2, strip, "height");
    v.Clear();
    varnel::DrawColourBar(v, TColourMap::Viridis, -2.6, 3.2, strip, "height");
    v.Canvas().Settle();
    const QImage& layer = v.Layer();

    // Neither -2.6 nor 3.2 is a tick, so the first and last labels lie inside the range. Ticks
    // come in rising order and the title last, which the loop and labels.back() below rely on.
    const std::vector<std::string> texts{"-2", "-1", "0", "1", "2", "3", "height"};
    ASSERT_EQ(labels.size(), texts.size());
    // The canvas must have the view's font before measuring, or height might not be that of the
    // labels.
    v.Canvas().Font() = v.Font();
    const int height = v.Canvas().TextHeight();
    for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
        SCOPED_TRACE(labels[i].text);
        EXPECT_EQ(labels[i].text, texts[i]);
        // The expected row is worked out apart from the drawing code: 5.8 is the width of the
        // range and 299 the rows less one. For -2 it is 0.6 / 5.8 * 299 = 30.9, rounded to 31, so
        // row 349 - 31 = 318.
        const int row = strip.Bottom - 1 - int(std::lround((std::stod(texts[i]) + 2.6) / 5.8 * 299));
        // Right is exclusive, so the outline takes that column, the tick starts one further on,
        // and 3 pixels separate its end from the text.
        EXPECT_EQ(labels[i].rect.Left, strip.Right + 1 + varnel::ColourBarTickLength + 3);
        EXPECT_EQ(labels[i].rect.Top, row - height / 2);
        EXPECT_EQ(labels[i].rect.Height(), height);
        for (int x = strip.Right + 1; x < strip.Right + 1 + varnel::ColourBarTickLength; ++x)
            EXPECT_EQ(Hex(Opaque(layer.pixel(x, row))), "#ff0000") << "tick at " << x;
        // The strip's colour there is the map's at the tick's value.
        EXPECT_EQ(Hex(Opaque(layer.pixel(strip.Left + 5, row))),
                  Hex(MapColour(TColourMap::Viridis, (strip.Bottom - 1 - row) / 255.0 * 255 / 299)));
    }
    const varnel::TBarLabel& title = labels.back();
    EXPECT_EQ(title.text, "height");
    EXPECT_LE(title.rect.Bottom, strip.Top - 1);
    // Compares doubled centres to stay in whole numbers. The strip's edges add up to 100; a title
    // of odd width can only reach 99 or 101, hence the tolerance of 1.
    EXPECT_LE(std::abs((title.rect.Left + title.rect.Right) - (strip.Left + strip.Right)), 1);
    // The outline, one pixel outside the strip.
    for (const TPoint p : {TPoint{strip.Left - 1, 200}, TPoint{strip.Right, 200}, TPoint{40, strip.Top - 1},
                           TPoint{40, strip.Bottom}})
        EXPECT_EQ(Hex(Opaque(layer.pixel(p.X, p.Y))), "#ff0000") << p.X << ", " << p.Y;
}

// Big labels on a short strip: every second (or third...) one is left out until none overlap.
TEST(ColourBarTest, LabelsThinnedUntilNoneOverlap)
{
    PlacedView placed(200, 200);
    placed.view.Font().SetHeight(-40);
    for (const int rows : {60, 100, 150}) {
        const std::vector<varnel::TBarLabel> labels = varnel::ColourBarLabels(placed.view, 0, 1, {10, 20, 30, 20 + rows});
        // An empty list would pass the pair loops below without checking anything.
        ASSERT_FALSE(labels.empty()) << rows;
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = i + 1; j < labels.size(); ++j) {
                const TRect &a = labels[i].rect, &b = labels[j].rect;
                // Two rectangles overlap only if they do so on both axes. The strict comparisons
                // let labels touch, as when one's Bottom equals the next one's Top.
                EXPECT_FALSE(a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom)
                    << rows << ": " << labels[i].text << " and " << labels[j].text;
            }
    }
}

TEST(ColourBarTest, RefusesAnEmptyStripAndABadRange)
{
    PlacedView placed(100, 100);
    struct Refusal {
        double lo, hi;
        TRect strip;
        const char* message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row breaks one rule only: the first two have a good range, the last two a good 10 x 40
    // strip. The sizes in the messages are plain differences, so an upside-down strip reports 10 -
    // 50 = -40.
    for (const Refusal& r : {Refusal{0, 1, {10, 10, 10, 50}, "A colour bar needs a strip with width and height, not 0 x 40 pixels"},
                             Refusal{0, 1, {10, 50, 20, 10}, "A colour bar needs a strip with width and height, not 10 x -40 pixels"},
                             Refusal{nan, 1, {10, 10, 20, 50}, "Ticks need a finite range, not [nan, 1]"},
                             Refusal{1, 0, {10, 10, 20, 50}, "Ticks need lo <= hi, not [1, 0]"}}) {
        try {
            varnel::DrawColourBar(placed.view, TColourMap::Grey, r.lo, r.hi, r.strip);
            ADD_FAILURE() << "no error for " << r.message;
        } catch (const std::invalid_argument& error) {
            // Compares the characters, since what() and the literal are different pointers.
            EXPECT_STREQ(error.what(), r.message);
        }
    }
}

}  // namespace
