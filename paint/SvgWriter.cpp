/*
 * Turns a painter's drawing calls into SVG text and hands it to a sink in chunks. A shape's
 * geometry is built in tail_, its pen and brush become a Style, and Emit joins the two, putting
 * consecutive shapes of equal style into one group. Emit holds a shape back until the next is
 * known, so other elements must call Settle before they write to buffer_. begin writes the
 * document's head once and Finish its closing tags. Shape coordinates are whole hundredths, so
 * relative path steps are exact differences and rounding does not build up.
 */
#include "SvgWriter.h"
#include "VectorDevice.h"
#include "VectorEngine.h"

#include <QBuffer>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

namespace {

void AppendInteger(std::string& out, std::uint64_t n)
{
    // A 64-bit value has at most 20 decimal digits, so to_chars cannot run out of room and its
    // error code needs no look.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

// h hundredths as a number: at most two decimals, no trailing zero.
void AppendHundredths(std::string& out, std::int64_t h)
{
    if (h < 0)
        out += '-';
    // Negating in unsigned arithmetic is defined even for the smallest int64, whose positive
    // counterpart does not fit the signed type.
    const std::uint64_t a = h < 0 ? 0 - std::uint64_t(h) : std::uint64_t(h);
    AppendInteger(out, a / 100);
    // The remainder is split by hand to keep the zero after the point: -5 gives "-0.05", 150 gives
    // "1.5" and 200 just "2".
    if (const unsigned f = unsigned(a % 100)) {
        out += '.';
        out += char('0' + f / 10);
        if (f % 10)
            out += char('0' + f % 10);
    }
}

// A value that Hundredths refuses is written as 0, so the attribute still holds a valid number.
void AppendNumber(std::string& out, double v)
{
    std::int64_t h = 0;
    AppendHundredths(out, Hundredths(v, h) ? h : 0);
}

// Path data as short as the grammar allows: no separator before a minus sign, nor before a
// number that starts with its point when the one before has a point of its own.
class PathData {
public:
    explicit PathData(std::string& out) : out_(out) {}
    void Command(char c)
    {
        // A command letter itself ends the number before it, so the first number after it takes no
        // space; pointed_ may stay stale because it is read only while separate_ is set.
        out_ += c;
        separate_ = false;
    }
    void Number(std::int64_t h)
    {
        // The digits are written backwards from the end of the text, lowest first, so the length
        // need not be known beforehand; the longest int64 takes 21 characters.
        char text[32];
        char* end = text + sizeof text;
        char* p = end;
        const bool negative = h < 0;
        std::uint64_t a = negative ? 0 - std::uint64_t(h) : std::uint64_t(h);
        const unsigned f = unsigned(a % 100);
        a /= 100;
        if (f) {
            if (f % 10)
                *--p = char('0' + f % 10);
            *--p = char('0' + f / 10);
            *--p = '.';
        }
        // A zero before the point is dropped, 50 becoming ".5", but a plain 0 still goes through
        // the loop once and gives "0".
        const bool leadingPoint = a == 0 && f != 0;
        if (!leadingPoint)
            do {
                *--p = char('0' + a % 10);
                a /= 10;
            } while (a);
        // The sign or space comes last since it stands in front. After "1.5", 50 is appended as
        // ".5" to give "1.5.5", which reads as two numbers; after "1" it needs the space, as "1.5"
        // would be one number.
        if (negative)
            *--p = '-';
        else if (separate_ && !(leadingPoint && pointed_))
            *--p = ' ';
        out_.append(p, std::size_t(end - p));
        pointed_ = f != 0;
        separate_ = true;
    }
    void Pair(std::int64_t x, std::int64_t y)
    {
        Number(x);
        Number(y);
    }

private:
    // The string is borrowed: the data must be complete before Emit swaps that string away.
    std::string& out_;
    bool separate_ = false;
    bool pointed_ = false;
};

void AppendColour(std::string& out, QRgb colour)
{
    static constexpr char Hex[] = "0123456789abcdef";
    out += '#';
    // Starts at bit 20, the top of red, and so leaves out the alpha, which AppendOpacity writes as
    // an attribute of its own.
    for (int shift = 20; shift >= 0; shift -= 4)
        out += Hex[colour >> shift & 0xF];
}

void AppendOpacity(std::string& out, const char* name, QRgb colour)
{
    // Full opacity is SVG's default and is left out. Otherwise alpha is rounded to hundredths: 128
    // gives 50.2, thus 50, written as "0.5".
    if (qAlpha(colour) == 255)
        return;
    out += ' ';
    out += name;
    out += "=\"";
    AppendHundredths(out, std::llround(qAlpha(colour) * 100.0 / 255));
    out += '"';
}

// Text for an XML attribute or element: the markup characters as entities, and what XML 1.0 cannot
// hold (most control characters, lone surrogates, U+FFFE and U+FFFF) as U+FFFD.
void AppendEscaped(std::string& out, const QString& text)
{
    // Whole code points are needed here: a surrogate pair handled as two units would be replaced
    // twice instead of encoded as one character.
    const QList<uint> points = text.toUcs4();
    for (const uint c : points) {
        // The continue in these cases goes on with the loop over the characters, past the encoding
        // below.
        switch (c) {
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '"': out += "&quot;"; continue;
        default: break;
        }
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
                             || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        const uint u = allowed ? c : 0xFFFD;
        // UTF-8 by hand, as the XML declaration promises: U+00E9 becomes 0xC3 0xA9, the upper bits
        // 3 in the first byte and the lower six, 0x29, in the second.
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | u >> 6);
            out += char(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += char(0xE0 | u >> 12);
            out += char(0x80 | (u >> 6 & 0x3F));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xF0 | u >> 18);
            out += char(0x80 | (u >> 12 & 0x3F));
            out += char(0x80 | (u >> 6 & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
}

// What a shape's look is made of; equal styles share a group. Colours are ARGB with the painter's
// opacity in their alpha, alpha 0 meaning none; what a missing stroke or fill would set keeps its
// default, so that equal looks compare equal.
struct Style {
    // The zero values of cap and join match what the document's outer group sets, and a width of
    // 100 is SVG's default of 1; AppendStyle relies on this to leave them out. Changing a default
    // here means changing begin too.
    QRgb fill = 0;
    QRgb stroke = 0;
    std::int64_t width = 100;  // hundredths
    std::uint8_t cap = 0;      // square, butt, round
    std::uint8_t join = 0;     // bevel, miter, round
    bool evenOdd = false;
    std::int64_t miterLimit = 0;  // hundredths, for a miter join
    std::string dashes;           // stroke-dasharray's value; empty for a solid line
    friend bool operator==(const Style&, const Style&) = default;
};

// Writes what differs from the outer group and from SVG's own defaults. It serves both a single
// shape's tag and a group's, so it may emit only attributes that children inherit.
void AppendStyle(std::string& out, const Style& s)
{
    if (qAlpha(s.fill)) {
        out += " fill=\"";
        AppendColour(out, s.fill);
        out += '"';
        AppendOpacity(out, "fill-opacity", s.fill);
        if (s.evenOdd)
            out += " fill-rule=\"evenodd\"";
    }
    if (qAlpha(s.stroke)) {
        out += " stroke=\"";
        AppendColour(out, s.stroke);
        out += '"';
        AppendOpacity(out, "stroke-opacity", s.stroke);
        if (s.width != 100) {
            out += " stroke-width=\"";
            AppendHundredths(out, s.width);
            out += '"';
        }
        // Indexed by the codes ShapeStyle gives, so the order here must follow them; entry 0 is
        // the outer group's value and is not written.
        static constexpr const char* Caps[] = {"square", "butt", "round"};
        static constexpr const char* Joins[] = {"bevel", "miter", "round"};
        if (s.cap)
            out += std::string(" stroke-linecap=\"") + Caps[s.cap] + '"';
        if (s.join)
            out += std::string(" stroke-linejoin=\"") + Joins[s.join] + '"';
        if (s.miterLimit) {
            out += " stroke-miterlimit=\"";
            AppendHundredths(out, s.miterLimit);
            out += '"';
        }
        if (!s.dashes.empty())
            out += " stroke-dasharray=\"" + s.dashes + '"';
    }
}

}  // namespace

// At most one of held_ and grouped_ is set between calls: either one shape waits for its successor
// or a group is open in the output, and Emit and Settle depend on that.
class TSvgEngine final : public TVectorEngine {
public:
    TSvgEngine(QSize size, const QString& title, TVectorWriter::Sink sink)
        : size_(size), title_(title), sink_(std::move(sink))
    {
    }

    bool begin(QPaintDevice*) override
    {
        Guard([&] {
            // A second begin on the same engine writes no second head, so several painters can
            // draw into one document in turn.
            if (started_)
                return;
            started_ = true;
            Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"");
            AppendInteger(buffer_, std::uint64_t(size_.width()));
            Put("\" height=\"");
            AppendInteger(buffer_, std::uint64_t(size_.height()));
            Put("\" viewBox=\"0 0 ");
            AppendInteger(buffer_, std::uint64_t(size_.width()));
            Put(" ");
            AppendInteger(buffer_, std::uint64_t(size_.height()));
            Put("\">\n");
            if (!title_.isEmpty()) {
                Put("<title>");
                AppendEscaped(buffer_, title_);
                Put("</title>\n");
            }
            // What every shape has unless its style says otherwise: the canvas's caps and joins.
            Put("<g fill=\"none\" stroke-linecap=\"square\" stroke-linejoin=\"bevel\">\n");
        });
        return true;
    }
    // Closes nothing, since another painter may follow; the closing tags are left to Finish.
    bool end() override { return true; }
    Type type() const override { return Type(User + 20); }

    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        Guard([&] { Text(at, item); });
    }
    void Finish() override
    {
        Guard([&] {
            // A document nothing was drawn into still gets its head, so the tags closed below have
            // been opened.
            if (!started_)
                begin(nullptr);
            // The last shape is still held or its group still open at this point; it has to go out
            // before the outer group closes.
            Settle();
            Put("</g>\n</svg>\n");
            Flush();
        });
        RethrowFailure();
    }

private:
    // Drops the bytes still waiting here; what the sink has already been given is not taken back.
    void Discard() override { buffer_.clear(); }

    void Put(std::string_view bytes) { buffer_.append(bytes); }
    void Flush()
    {
        if (!buffer_.empty())
            sink_(buffer_);
        buffer_.clear();
    }
    void MaybeFlush()
    {
        // Passes the text on once 65536 bytes have gathered, which keeps memory bounded however
        // long the drawing is. Called after whole elements, so a chunk can be larger than that.
        if (buffer_.size() >= std::size_t(1) << 16)
            Flush();
    }

    // Pen and brush as the style of a shape.
    Style ShapeStyle(bool filled, bool stroked, bool evenOdd) const
    {
        Style s;
        if (filled && brush_.style() != Qt::NoBrush) {
            s.fill = WithOpacity(brush_.color(), opacity_);
            // The rule is recorded only with a fill, so that two unfilled shapes do not differ in
            // a property that shows nowhere.
            s.evenOdd = s.fill && evenOdd;
        }
        if (stroked && pen_.style() != Qt::NoPen) {
            s.stroke = WithOpacity(pen_.color(), opacity_);
            if (s.stroke) {
                // The square root of the determinant is the mean scale of both axes, as an SVG
                // stroke has one width: a pen of 2 under a scale of 3 has determinant 9, scale 3
                // and width 6.
                const double scale = std::sqrt(std::fabs(transform_.determinant()));
                const bool cosmetic = pen_.isCosmetic();
                // A cosmetic pen ignores the transform and is at least 1 wide; Qt counts a pen of
                // width 0 as cosmetic, so it draws 1 wide.
                const double width = cosmetic ? std::max(pen_.widthF(), 1.0) : pen_.widthF() * scale;
                std::int64_t h = 100;
                // At least one hundredth, because SVG draws no stroke at width 0; a width that
                // cannot be converted falls back to 1.
                s.width = Hundredths(width, h) ? std::max<std::int64_t>(h, 1) : 100;
                switch (pen_.capStyle()) {
                case Qt::FlatCap: s.cap = 1; break;
                case Qt::RoundCap: s.cap = 2; break;
                default: break;
                }
                switch (pen_.joinStyle()) {
                case Qt::MiterJoin:
                case Qt::SvgMiterJoin:
                    s.join = 1;
                    // SVG does not accept a miter limit below 1.
                    Hundredths(std::max(pen_.miterLimit(), 1.0), s.miterLimit);
                    break;
                case Qt::RoundJoin: s.join = 2; break;
                default: break;
                }
                if (pen_.style() != Qt::SolidLine) {
                    // Qt gives dash lengths in pen widths, SVG in user units: the pattern 4, 2
                    // with a width of 1.5 becomes "6,3".
                    const double unit = std::max(width, cosmetic ? 1.0 : 0.0);
                    const QList<qreal> pattern = pen_.dashPattern();
                    for (qsizetype k = 0; k < pattern.size(); ++k) {
                        if (k)
                            s.dashes += ',';
                        AppendNumber(s.dashes, pattern[k] * unit);
                    }
                }
            }
        }
        return s;
    }

    // The shape in its style: in the open group if it shares its style, else held until the next
    // shape tells whether a group of them begins.
    void Emit(const Style& style, std::string_view head, std::string& tail)
    {
        // Three equal shapes in a row: the first is held, the second opens the group and is
        // written after the first, the third is appended. Inside the group none carries a style of
        // its own. A different style closes the group and falls through to be held.
        if (grouped_) {
            if (style == groupStyle_) {
                Put(head);
                Put(tail);
                MaybeFlush();
                return;
            }
            Put("</g>\n");
            grouped_ = false;
        }
        if (held_) {
            if (style == heldStyle_) {
                Put("<g");
                AppendStyle(buffer_, style);
                Put(">\n");
                Put(heldHead_);
                Put(heldTail_);
                Put(head);
                Put(tail);
                groupStyle_ = style;
                grouped_ = true;
                held_ = false;
                MaybeFlush();
                return;
            }
            WriteHeld();
        }
        heldStyle_ = style;
        heldHead_ = head;
        // Swapping avoids a copy and hands the old string's storage back for reuse; the caller's
        // tail then holds leftovers, which is why shapes begin theirs with assign.
        std::swap(heldTail_, tail);
        held_ = true;
    }
    void WriteHeld()
    {
        // The style goes between the tag name and the geometry, the reason a shape is kept as head
        // and tail.
        Put(heldHead_);
        AppendStyle(buffer_, heldStyle_);
        Put(heldTail_);
        held_ = false;
        MaybeFlush();
    }
    // Whatever waits goes out: before what is not a styled shape, and at the end.
    void Settle()
    {
        if (held_)
            WriteHeld();
        if (grouped_)
            Put("</g>\n");
        grouped_ = false;
    }

    // The lines as one unfilled path.
    void Lines(const QLineF* lines, int count) override
    {
        QPainterPath path;
        for (int k = 0; k < count; ++k) {
            // Each line is a subpath of its own, so separate lines are not joined; a line of no
            // length stays a line, as Path closes only after more than one.
            path.moveTo(lines[k].p1());
            path.lineTo(lines[k].p2());
        }
        Path(path, false);
    }

    void Polygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        if (count <= 0 || !Map(points, count))
            return;
        const bool open = mode == PolylineMode;
        // A polyline is not filled even if a brush is set, and modes other than OddEvenMode use
        // SVG's default nonzero rule.
        const Style style = ShapeStyle(!open, true, mode == OddEvenMode);
        if (!qAlpha(style.fill) && !qAlpha(style.stroke))
            return;
        if (!qAlpha(style.stroke) && Flat())
            return;  // a fill with no area
        tail_.assign(" d=\"");
        PathData data(tail_);
        // A relative move at the start of path data counts from the origin, and pairs after it are
        // lines. The triangle (1,1), (3,1), (3,2) becomes "m1 1 2 0 0 1z".
        data.Command('m');
        data.Pair(mapped_[0].x, mapped_[0].y);
        for (std::size_t k = 1; k < mapped_.size(); ++k)
            data.Pair(mapped_[k].x - mapped_[k - 1].x, mapped_[k].y - mapped_[k - 1].y);
        if (!open)
            data.Command('z');
        tail_ += "\"/>\n";
        Emit(style, "<path", tail_);
    }

    void Path(const QPainterPath& path, bool fill) override
    {
        if (path.isEmpty())
            return;
        const Style style = ShapeStyle(fill, true, path.fillRule() == Qt::OddEvenFill);
        if (!qAlpha(style.fill) && !qAlpha(style.stroke))
            return;
        tail_.assign(" d=\"");
        PathData data(tail_);
        // at follows the writer's current point in rounded hundredths, so the next relative step
        // starts exactly where a reader of the path is.
        Point at{0, 0}, start{0, 0};
        char last = 0;  // the command the next pair continues
        std::size_t startIndex = 0;
        const int n = path.elementCount();
        for (int k = 0; k < n;) {
            const QPainterPath::Element e = path.elementAt(k);
            // Qt stores a cubic curve as this element and two data elements after it, hence three
            // points taken at once.
            if (e.type == QPainterPath::CurveToElement && k + 2 < n) {
                Point p[3];
                for (int j = 0; j < 3; ++j) {
                    const QPointF q = transform_.map(QPointF(path.elementAt(k + j)));
                    // Leaving here drops the whole shape: so far only tail_ was written, and the
                    // held shape and group are untouched.
                    if (!Hundredths(q.x(), p[j].x) || !Hundredths(q.y(), p[j].y))
                        return;
                }
                if (last != 'c')
                    data.Command('c');
                // All three points are relative to the curve's start, not to each other, so at
                // moves only after the loop.
                for (const Point& q : p)
                    data.Pair(q.x - at.x, q.y - at.y);
                at = p[2];
                last = 'c';
                k += 3;
                continue;
            }
            Point p;
            const QPointF q = transform_.map(QPointF(e));
            if (!Hundredths(q.x(), p.x) || !Hundredths(q.y(), p.y))
                return;
            if (e.type == QPainterPath::MoveToElement) {
                data.Command('m');
                data.Pair(p.x - at.x, p.y - at.y);
                start = p;
                startIndex = std::size_t(k);
                last = 'l';  // pairs after a move are lines
            } else {
                // Back at its start after more than one line: the subpath is closed, joined there.
                const bool closes = p.x == start.x && p.y == start.y && std::size_t(k) > startIndex + 1
                                    && (k + 1 == n || path.elementAt(k + 1).type == QPainterPath::MoveToElement);
                // The closing command replaces the last line and gives the corner a join instead
                // of two caps. The points are compared after rounding, and last is cleared because
                // no pair may follow a z directly.
                if (closes) {
                    data.Command('z');
                    last = 0;
                } else {
                    if (last != 'l')
                        data.Command('l');
                    data.Pair(p.x - at.x, p.y - at.y);
                    last = 'l';
                }
            }
            at = p;
            ++k;
        }
        tail_ += "\"/>\n";
        Emit(style, "<path", tail_);
    }

    void Rect(const QRectF& rect) override
    {
        // A rect element cannot be rotated or sheared, so such a rectangle goes out as a polygon
        // of its mapped corners.
        if (transform_.type() > QTransform::TxScale) {
            const QPointF corners[4] = {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()};
            return Polygon(corners, 4, OddEvenMode);
        }
        const QRectF r = transform_.mapRect(rect).normalized();
        const Style style = ShapeStyle(true, true, false);
        if (!qAlpha(style.fill) && !qAlpha(style.stroke))
            return;
        std::int64_t x = 0, y = 0, right = 0, bottom = 0;
        if (!Hundredths(r.left(), x) || !Hundredths(r.top(), y) || !Hundredths(r.right(), right)
            || !Hundredths(r.bottom(), bottom))
            return;
        if (!qAlpha(style.stroke) && (right == x || bottom == y))
            return;
        tail_.assign(" x=\"");
        AppendHundredths(tail_, x);
        tail_ += "\" y=\"";
        AppendHundredths(tail_, y);
        tail_ += "\" width=\"";
        // Width and height come from the converted edges instead of being converted themselves, so
        // rectangles that share an edge still share it in the output.
        AppendHundredths(tail_, right - x);
        tail_ += "\" height=\"";
        AppendHundredths(tail_, bottom - y);
        tail_ += "\"/>\n";
        Emit(style, "<rect", tail_);
    }

    void Text(const QPointF& at, const QTextItem& item)
    {
        const QString text = item.text();
        if (text.isEmpty() || pen_.style() == Qt::NoPen)
            return;
        Style style;
        // Text takes the pen's colour but is written as a fill, since an SVG stroke would outline
        // the letters.
        style.fill = WithOpacity(pen_.color(), opacity_);
        if (!style.fill)
            return;
        const QFont font = item.font();
        tail_.assign(" x=\"");
        // Under a plain shift the position is mapped and no matrix is needed; under other
        // transforms the position stays as given and the matrix below moves it, so the transform
        // is applied exactly once.
        const bool moved = transform_.type() <= QTransform::TxTranslate;
        const QPointF p = moved ? transform_.map(at) : at;
        AppendNumber(tail_, p.x());
        tail_ += "\" y=\"";
        AppendNumber(tail_, p.y());
        tail_ += "\" font-family=\"";
        AppendEscaped(tail_, font.family());
        tail_ += "\" font-size=\"";
        // A font sized in points is turned into pixels at 96 to the inch: 9 points give 12.
        AppendNumber(tail_, font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72);
        tail_ += '"';
        if (font.weight() != QFont::Normal) {
            tail_ += " font-weight=\"";
            AppendInteger(tail_, std::uint64_t(std::clamp(int(font.weight()), 1, 1000)));
            tail_ += '"';
        }
        if (font.style() != QFont::StyleNormal)
            tail_ += font.style() == QFont::StyleItalic ? " font-style=\"italic\"" : " font-style=\"oblique\"";
        if (font.underline() || font.strikeOut())
            tail_ += font.underline() ? " text-decoration=\"underline\"" : " text-decoration=\"line-through\"";
        if (!moved) {
            tail_ += " transform=\"matrix(";
            // Qt's members in this order are the a to f of SVG's matrix. They keep eight
            // significant digits, as hundredths would be too coarse for factors that multiply
            // coordinates.
            const double m[6] = {transform_.m11(), transform_.m12(), transform_.m21(),
                                 transform_.m22(), transform_.dx(),  transform_.dy()};
            for (int k = 0; k < 6; ++k) {
                if (k)
                    tail_ += ' ';
                char digits[32];
                const auto end = std::to_chars(digits, digits + sizeof digits, m[k], std::chars_format::general, 8).ptr;
                tail_.append(digits, end);
            }
            tail_ += ")\"";
        }
        // XML readers otherwise trim spaces at the ends and merge runs of them.
        if (text.startsWith(' ') || text.endsWith(' ') || text.contains("  "))
            tail_ += " xml:space=\"preserve\"";
        tail_ += '>';
        AppendEscaped(tail_, text);
        tail_ += "</text>\n";
        Emit(style, "<text", tail_);
    }

    void Image(const QRectF& rect, const QImage& image, const QRectF& source) override
    {
        if (image.isNull())
            return;
        // The source is widened to whole pixels, and the copy is skipped when that is the entire
        // image.
        const QImage part = source.toAlignedRect() == image.rect() ? image : image.copy(source.toAlignedRect());
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        if (!part.save(&png, "png"))
            return;
        // Keeps the painting order, since the image must lie over shapes still held. It comes
        // after the encoding, so an image that cannot be saved leaves an open group as it was.
        Settle();
        Put("<image x=\"");
        AppendNumber(buffer_, rect.x());
        Put("\" y=\"");
        AppendNumber(buffer_, rect.y());
        Put("\" width=\"");
        AppendNumber(buffer_, rect.width());
        Put("\" height=\"");
        AppendNumber(buffer_, rect.height());
        // Lets the picture stretch to the rectangle; by default SVG would keep its proportions and
        // leave margins.
        Put("\" preserveAspectRatio=\"none\"");
        if (!transform_.isIdentity()) {
            Put(" transform=\"matrix(");
            const double m[6] = {transform_.m11(), transform_.m12(), transform_.m21(),
                                 transform_.m22(), transform_.dx(),  transform_.dy()};
            for (int k = 0; k < 6; ++k) {
                if (k)
                    Put(" ");
                char digits[32];
                const auto end = std::to_chars(digits, digits + sizeof digits, m[k], std::chars_format::general, 8).ptr;
                buffer_.append(digits, end);
            }
            Put(")\"");
        }
        if (opacity_ < 1) {
            Put(" opacity=\"");
            AppendNumber(buffer_, std::clamp(opacity_, 0.0, 1.0));
            Put("\"");
        }
        Put(" xlink:href=\"data:image/png;base64,");
        Put(png.data().toBase64().toStdString());
        Put("\"/>\n");
        MaybeFlush();
    }

    QSize size_;
    QString title_;
    TVectorWriter::Sink sink_;
    std::string buffer_;
    bool started_ = false;

    // Shared by the shape methods to reuse its storage; its content has meaning only from a
    // method's assign to its Emit.
    std::string tail_;
    bool held_ = false;
    Style heldStyle_;
    std::string heldHead_, heldTail_;
    bool grouped_ = false;
    Style groupStyle_;
};

// Negative sizes are raised to 0 for both base and engine; begin converts them to unsigned, where
// -1 would become a huge number.
TSvgWriter::TSvgWriter(QSize size, const QString& title, Sink sink)
    : TVectorWriter(size.expandedTo(QSize(0, 0)), 96,
                    std::make_unique<TSvgEngine>(size.expandedTo(QSize(0, 0)), title, std::move(sink)))
{
}

}  // namespace varnel
