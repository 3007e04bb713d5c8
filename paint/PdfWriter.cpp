/*
 * Builds a one-page PDF front to back, without going back over bytes already sent. Lines, Polygon,
 * Path and Image append operators to content_, Deflate compresses that into out_, and Flush hands
 * out_ to the sink. Out counts the bytes as they pass and BeginObject notes where an object
 * starts, because the cross-reference table that End writes last needs those offsets. Start has to
 * come first and EndContent before End; Image closes the content stream and opens another around
 * its objects. The last style written is remembered across shapes and streams, so that only
 * differences are written.
 */
#include "PdfWriter.h"
#include "VectorDevice.h"
#include "VectorEngine.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnel {

namespace {

// What is held before it is deflated, and deflated bytes before they go to the sink.
constexpr std::size_t Chunk = std::size_t(1) << 16;
// Deflate's level: the explorer's filled 301 x 301 surface deflates to 2.47 MB at 4 in a quarter of
// the time 6 takes for 2.19 MB (its page's content, 7.6 MB of numbers, is hard to match).
constexpr int Level = 4;

void AppendInteger(std::string& out, std::int64_t n)
{
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room and its error code needs no look.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

// A whole number of the content's units; past what readers take for an integer, as a real.
void AppendUnits(std::string& out, std::int64_t n)
{
    AppendInteger(out, n);
    // A bare point at the end is enough to make it a real: 2147483648 goes out as "2147483648.".
    if (n > INT32_MAX || n < -INT32_MAX)
        out += '.';
}

// A number to at most `decimals` places, without trailing zeros nor a zero before its point.
void AppendDecimal(std::string& out, double v, int decimals = 4)
{
    // Room for the magnitudes used here; a value needing more than 48 characters would not
    // convert.
    char digits[48];
    char* end = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, decimals).ptr;
    // Zeros may be cut only behind a point: 100 written to no decimals would otherwise shrink to
    // 1. The loop cannot run past the point, which ends it.
    if (std::find(digits, end, '.') != end) {
        while (end[-1] == '0')
            --end;
        if (end[-1] == '.')
            --end;
    }
    std::string_view text(digits, std::size_t(end - digits));
    // A small negative can round to nothing: -0.00001 prints as -0.0000, is cut to -0 and goes out
    // as 0.
    if (text == "-0")
        text = "0";
    // The sign comes off so that a zero before the point stands in front, and is put back
    // afterwards: -0.25 becomes -.25.
    const bool negative = text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    // The size test keeps a lone 0, which would otherwise leave no digit at all.
    if (text.size() > 1 && text.front() == '0')
        text.remove_prefix(1);  // "0.5": ".5"
    if (negative)
        out += '-';
    out.append(text);
}

// A component of a colour: three decimals give back every byte.
const std::string& Component(int byte)
{
    // Built once, at the first use. 128 / 255 = 0.50196 is stored as .502, and .502 x 255 = 128.01
    // gives 128 back; neighbouring bytes lie .0039 apart, so no two share a text.
    static const std::vector<std::string> table = [] {
        std::vector<std::string> t(256);
        for (int k = 0; k < 256; ++k)
            AppendDecimal(t[std::size_t(k)], k / 255.0, 3);
        return t;
    }();
    return table[std::size_t(std::clamp(byte, 0, 255))];
}

// Text for a string object: printable ASCII as a literal, anything else as UTF-16 in hex.
void AppendText(std::string& out, const QString& text)
{
    // Empty text passes this test as well and comes out as an empty literal.
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
    if (plain) {
        out += '(';
        for (const QChar c : text) {
            // A parenthesis or backslash left bare could end the literal early or change the
            // character after it.
            if (c == '(' || c == ')' || c == '\\')
                out += '\\';
            out += char(c.unicode());
        }
        out += ')';
        return;
    }
    static constexpr char Hex[] = "0123456789ABCDEF";
    // The mark FEFF tells a reader that UTF-16 follows, high byte first. The loop takes UTF-16
    // units, so a character outside the basic plane gives its two surrogates, eight digits; U+00E9
    // gives 00E9.
    out += "<FEFF";
    for (const QChar c : text)
        for (int shift = 12; shift >= 0; shift -= 4)
            out += Hex[c.unicode() >> shift & 0xF];
    out += '>';
}

// How a path's outline is drawn; a width of 0 means none.
struct Stroke {
    QRgb colour = 0;
    std::int64_t width = 0;  // hundredths
    int cap = 0;             // as PDF numbers them: butt, round, square
    int join = 0;            // miter, round, bevel
    double miterLimit = 10;
    std::string dashes;  // the dash array and phase as written; empty for a solid line
};

// One zlib stream that can be used again. It owns zlib's state, which the destructor frees, so a
// copy would free it twice.
class Deflater {
public:
    Deflater()
    {
        if (deflateInit(&z_, Level) != Z_OK)
            throw std::runtime_error("The PDF writer could not start its compression");
    }
    ~Deflater() { deflateEnd(&z_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Begins a fresh stream with the same buffers. Each PDF stream needs its own header and
    // checksum, so this has to run between a finished one and the next.
    void Reset() { deflateReset(&z_); }
    // Deflates bytes (all of them, and what remains, if finish) to out.
    void Run(std::string_view bytes, bool finish, std::string& out)
    {
        // zlib's input pointer is not const by default, but deflate only reads through it.
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z_.avail_in = uInt(bytes.size());
        unsigned char chunk[Chunk];
        for (;;) {
            z_.next_out = chunk;
            z_.avail_out = sizeof chunk;
            const int result = deflate(&z_, finish ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR)
                throw std::runtime_error("The PDF writer's compression failed");
            out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - z_.avail_out);
            // Without finish, room left in the chunk means that all input was taken; a chunk
            // filled to the brim may have more behind it, so the loop goes round again. With
            // finish only the stream's end counts. A round with nothing left to do reports
            // Z_BUF_ERROR, which is harmless here.
            if (finish ? result == Z_STREAM_END : z_.avail_out != 0)
                return;
        }
    }

private:
    z_stream z_{};
};

}  // namespace

class TPdfEngine final : public TVectorEngine {
public:
    TPdfEngine(QSize size, const QString& title, TVectorWriter::Sink sink)
        : size_(size), title_(title), sink_(std::move(sink))
    {
    }

    bool begin(QPaintDevice*) override
    {
        Guard([&] { Start(); });
        return true;
    }
    bool end() override { return true; }
    Type type() const override { return Type(User + 21); }

    void Finish() override
    {
        Guard([&] {
            // A second call writes nothing. The flag is set before the writing, so a Finish that
            // failed halfway is not begun again on top of its own bytes.
            if (finished_)
                return;
            finished_ = true;
            // Does nothing if begin has run; otherwise it makes a valid empty page of a writer
            // that was never painted on.
            Start();
            EndContent();
            End();
        });
        // Outside the guarded part, so that a failure kept from any earlier call reaches the
        // caller here.
        RethrowFailure();
    }

private:
    // Objects whose numbers are known from the start; the rest follow in the order written.
    enum : int { CatalogObject = 1, PagesObject, PageObject, InfoObject, FirstFree };

    // Drops what is buffered but leaves offset_ and offsets_ as they are, so nothing sensible can
    // be written after it.
    void Discard() override
    {
        out_.clear();
        content_.clear();
    }

    // The file's bytes, as they will lie in it.
    void Out(std::string_view bytes)
    {
        out_.append(bytes);
        // Counts bytes still waiting in out_ too, so an offset does not depend on when the sink
        // was last called.
        offset_ += bytes.size();
        if (out_.size() >= Chunk)
            Flush();
    }
    void Flush()
    {
        if (!out_.empty())
            sink_(out_);
        out_.clear();
    }
    // Has to come directly before the object's own bytes, since the present offset is what the
    // table will hold. It overwrites object_, so callers fill that only afterwards.
    void BeginObject(int number)
    {
        // Numbers need not arrive in order: a content's length object has the next number but is
        // written after the content. Places skipped hold 0 until their object is written, so each
        // number handed out must be written before End.
        if (offsets_.size() <= std::size_t(number))
            offsets_.resize(std::size_t(number) + 1, 0);
        offsets_[std::size_t(number)] = offset_;
        object_.clear();
        AppendInteger(object_, number);
        object_ += " 0 obj\n";
        Out(object_);
    }
    int NewObject() { return next_++; }

    void Start()
    {
        if (started_)
            return;
        started_ = true;
        // The second line is a comment whose four bytes above 127 tell transfer programs that the
        // file is binary.
        Out("%PDF-1.4\n%\xC2\xB5\xC2\xB6\n");
        BeginObject(CatalogObject);
        Out("<</Type/Catalog/Pages 2 0 R>>\nendobj\n");
        BeginObject(PagesObject);
        Out("<</Type/Pages/Kids[3 0 R]/Count 1>>\nendobj\n");
        // Info is object 4 and goes out before the page, object 3, which can be described only
        // once its contents and resources are known.
        BeginObject(InfoObject);
        std::string info = "<<";
        if (!title_.isEmpty()) {
            info += "/Title";
            AppendText(info, title_);
        }
        info += "/Creator(Varnel)>>\nendobj\n";
        Out(info);
        BeginContent();
        // Hundredths of a pixel, y downwards from the top.
        content_ += ".01 0 0 -.01 0 ";
        // With a height of 300, y = 2500 lands at 300 - 25 = 275 points from the page's foot. The
        // matrix is written just once: readers join a page's content streams into one, so it holds
        // in later streams too.
        AppendInteger(content_, size_.height());
        content_ += " cm\n";
    }

    void BeginContent()
    {
        // The length is known only after the last byte is deflated, and the bytes before it may
        // have left by then. So the dictionary refers to a second object, which EndContent writes.
        contentObject_ = NewObject();
        lengthObject_ = NewObject();
        contents_.push_back(contentObject_);
        BeginObject(contentObject_);
        object_.assign("<</Length ");
        AppendInteger(object_, lengthObject_);
        object_ += " 0 R/Filter/FlateDecode>>\nstream\n";
        Out(object_);
        // Taken after the "stream" line, so that the length counts the deflated bytes alone.
        streamStart_ = offset_;
        deflater_.Reset();
        contentOpen_ = true;
    }
    void Deflate(bool finish)
    {
        deflated_.clear();
        // zlib may hold back its output, so deflated_ can be empty here although content_ was not;
        // the bytes come with a later call.
        deflater_.Run(content_, finish, deflated_);
        content_.clear();
        Out(deflated_);
    }
    void MaybeDeflate()
    {
        // Tested after a whole shape, so content_ may grow past a chunk by the length of one
        // shape.
        if (content_.size() >= Chunk)
            Deflate(false);
    }
    void EndContent()
    {
        if (!contentOpen_)
            return;
        contentOpen_ = false;
        Deflate(true);
        // Measured before the line break and "endstream" go out, which are not part of the data.
        const std::uint64_t length = offset_ - streamStart_;
        Out("\nendstream\nendobj\n");
        BeginObject(lengthObject_);
        object_.clear();
        AppendInteger(object_, std::int64_t(length));
        object_ += "\nendobj\n";
        Out(object_);
    }

    void End()
    {
        BeginObject(PageObject);
        std::string page = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 ";
        AppendInteger(page, size_.width());
        page += ' ';
        AppendInteger(page, size_.height());
        page += "]/Contents[";
        for (std::size_t k = 0; k < contents_.size(); ++k) {
            if (k)
                page += ' ';
            AppendInteger(page, contents_[k]);
            page += " 0 R";
        }
        page += "]/Resources<<";
        if (!states_.empty()) {
            page += "/ExtGState<<";
            // The map runs in the order of the alphas, not of the numbers, which does no harm as
            // each entry is named by its own number. A key of 0x80FF gives /ca .502 and /CA 1.
            for (const auto& [alphas, index] : states_) {
                page += "/G";
                AppendInteger(page, index);
                page += "<</ca ";
                page += Component(alphas >> 8);
                page += "/CA ";
                page += Component(alphas & 0xFF);
                page += ">>";
            }
            page += ">>";
        }
        if (!images_.empty()) {
            page += "/XObject<<";
            for (std::size_t k = 0; k < images_.size(); ++k) {
                page += "/I";
                AppendInteger(page, std::int64_t(k));
                page += ' ';
                AppendInteger(page, images_[k]);
                page += " 0 R";
            }
            page += ">>";
        }
        page += ">>>>\nendobj\n";
        Out(page);

        // Taken before the table is written, since startxref has to point at its first byte.
        const std::uint64_t xref = offset_;
        std::string table = "xref\n0 ";
        AppendInteger(table, std::int64_t(offsets_.size()));
        // Object 0 is no object but the head of the list of free numbers, which the format
        // requires.
        table += "\n0000000000 65535 f \n";
        for (std::size_t k = 1; k < offsets_.size(); ++k) {
            char entry[32];
            // An entry must be exactly 20 bytes, as readers reach the n-th by multiplying; the
            // space before the line break makes up the count. The file's first line and its binary
            // mark take 15 bytes, so the catalog's entry begins 0000000015.
            std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets_[k]));
            table += entry;
        }
        table += "trailer\n<</Size ";
        AppendInteger(table, std::int64_t(offsets_.size()));
        table += "/Root 1 0 R/Info 4 0 R>>\nstartxref\n";
        AppendInteger(table, std::int64_t(xref));
        table += "\n%%EOF\n";
        Out(table);
        Flush();
    }

    // The graphics state that gives the fill and stroke these alphas.
    void Alphas(int fill, int stroke)
    {
        // A fill of 128 under an opaque stroke gives 128 x 256 + 255 = 33023.
        const int key = fill << 8 | stroke;
        if (key == alphas_)
            return;
        alphas_ = key;
        // The size is read before the insertion, so a new pair gets the next number from 0; a
        // known pair keeps the one it has.
        auto [place, added] = states_.emplace(key, int(states_.size()));
        content_ += "/G";
        AppendInteger(content_, place->second);
        content_ += " gs\n";
    }
    void AppendColour(QRgb colour)
    {
        content_ += Component(qRed(colour));
        content_ += ' ';
        content_ += Component(qGreen(colour));
        content_ += ' ';
        content_ += Component(qBlue(colour));
    }
    // Sets what differs from the shape before: the fill's colour, the stroke's and its pen.
    void Style(QRgb fill, const Stroke* stroke)
    {
        // A part that is not painted keeps the alpha in force, so that a filled shape and a
        // stroked one in turn don't call for a new state each time.
        const int fillAlpha = fill ? qAlpha(fill) : alphas_ >> 8;
        const int strokeAlpha = stroke ? qAlpha(stroke->colour) : alphas_ & 0xFF;
        Alphas(fillAlpha, strokeAlpha);
        // Only the colour bits are compared, as alpha has gone through the graphics state. Opaque
        // black is 0xFF000000 and so is not taken for the 0 that means no fill.
        if (fill && (fill & 0xFFFFFFu) != fill_) {
            fill_ = fill & 0xFFFFFFu;
            AppendColour(fill);
            content_ += " rg\n";
        }
        if (!stroke)
            return;
        if ((stroke->colour & 0xFFFFFFu) != stroke_.colour) {
            stroke_.colour = stroke->colour & 0xFFFFFFu;
            AppendColour(stroke->colour);
            content_ += " RG\n";
        }
        if (stroke->width != stroke_.width) {
            stroke_.width = stroke->width;
            AppendUnits(content_, stroke->width);
            content_ += " w\n";
        }
        if (stroke->cap != stroke_.cap) {
            stroke_.cap = stroke->cap;
            AppendInteger(content_, stroke->cap);
            content_ += " J\n";
        }
        if (stroke->join != stroke_.join) {
            stroke_.join = stroke->join;
            AppendInteger(content_, stroke->join);
            content_ += " j\n";
        }
        // The limit matters to miter joins only. For other joins it is neither written nor
        // remembered, so the next miter join is compared with what the content really holds.
        if (stroke->join == 0 && stroke->miterLimit != stroke_.miterLimit) {
            stroke_.miterLimit = stroke->miterLimit;
            AppendDecimal(content_, stroke->miterLimit);
            content_ += " M\n";
        }
        if (stroke->dashes != stroke_.dashes) {
            stroke_.dashes = stroke->dashes;
            // An empty array brings back the solid line after a dashed one.
            content_ += stroke_.dashes.empty() ? std::string("[]0") : stroke_.dashes;
            content_ += " d\n";
        }
    }

    // The brush's colour with the painter's opacity, 0 for none.
    QRgb FillColour() const { return brush_.style() == Qt::NoBrush ? 0 : WithOpacity(brush_.color(), opacity_); }
    // The pen as the stroke, false for none.
    bool PenStroke(Stroke& s) const
    {
        // On false, s may be partly filled and must not be used.
        if (pen_.style() == Qt::NoPen)
            return false;
        s.colour = WithOpacity(pen_.color(), opacity_);
        if (!s.colour)
            return false;
        // The root of the area's growth stands for the scale when x and y differ: 2 by 8 has
        // determinant 16 and widens the pen 4 times. A mirrored transform has a negative
        // determinant, hence fabs.
        const double scale = std::sqrt(std::fabs(transform_.determinant()));
        const bool cosmetic = pen_.isCosmetic();
        const double width = cosmetic ? std::max(pen_.widthF(), 1.0) : pen_.widthF() * scale;
        std::int64_t h = 100;
        // At least one hundredth, as a width of 0 means no stroke here and the thinnest line a
        // device can draw in PDF. A width that does not convert becomes 100, one pixel.
        s.width = Hundredths(width, h) ? std::max<std::int64_t>(h, 1) : 100;
        switch (pen_.capStyle()) {
        case Qt::RoundCap: s.cap = 1; break;
        case Qt::SquareCap: s.cap = 2; break;
        default: s.cap = 0; break;
        }
        switch (pen_.joinStyle()) {
        case Qt::MiterJoin:
        case Qt::SvgMiterJoin:
            s.join = 0;
            s.miterLimit = std::max(pen_.miterLimit(), 1.0);
            break;
        case Qt::RoundJoin: s.join = 1; break;
        default: s.join = 2; break;
        }
        if (pen_.style() != Qt::SolidLine) {
            // Qt's dashes are in pen widths, a cosmetic pen's in pixels.
            const double unit = std::max(width, cosmetic ? 1.0 : 0.0) * 100;
            const QList<qreal> pattern = pen_.dashPattern();
            s.dashes.assign(1, '[');
            for (qsizetype k = 0; k < pattern.size(); ++k) {
                if (k)
                    s.dashes += ' ';
                AppendDecimal(s.dashes, pattern[k] * unit, 2);
            }
            s.dashes += ']';
            AppendDecimal(s.dashes, pen_.dashOffset() * unit, 2);
        }
        return true;
    }

    void AppendPoint(Point p)
    {
        AppendUnits(content_, p.x);
        content_ += ' ';
        AppendUnits(content_, p.y);
        content_ += ' ';
    }

    // The operator that paints the path just written: filled (by the even-odd rule or not),
    // stroked, or both.
    void Paint(bool fill, bool stroke, bool evenOdd)
    {
        // Called with the path complete and at least one of fill and stroke set; the callers have
        // returned already when there is neither.
        if (fill && stroke)
            content_ += evenOdd ? "B*\n" : "B\n";
        else if (fill)
            content_ += evenOdd ? "f*\n" : "f\n";
        else
            content_ += "S\n";
        MaybeDeflate();
    }

    // Each line as a subpath of one stroked path.
    void Lines(const QLineF* lines, int count) override
    {
        Stroke stroke;
        if (count <= 0 || !PenStroke(stroke))
            return;
        bool any = false;
        for (int k = 0; k < count; ++k) {
            const QPointF ends[2] = {lines[k].p1(), lines[k].p2()};
            if (!Map(ends, 2))
                continue;
            // Written with the first line that maps, so that a call with none leaves the content
            // as it was. It has to stand before the "m", since PDF allows no change of style
            // between a path's first point and its painting.
            if (!any)
                Style(0, &stroke);
            any = true;
            AppendPoint(mapped_.front());
            content_ += "m ";
            AppendPoint(mapped_.back());
            content_ += "l\n";
        }
        if (any)
            Paint(false, true, false);
    }

    void Rect(const QRectF& r) override
    {
        // The corners go round in order and each is mapped by itself, so a rotated or sheared
        // rectangle comes out right.
        const QPointF corners[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
        Polygon(corners, 4, WindingMode);
    }

    void Polygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        if (count <= 0 || !Map(points, count))
            return;
        const bool open = mode == PolylineMode;
        const QRgb fill = open ? 0 : FillColour();
        Stroke stroke;
        const bool stroked = PenStroke(stroke);
        if (!fill && !stroked)
            return;
        // Only for a bare fill: a flat shape with a pen still shows its outline.
        if (!stroked && Flat())
            return;  // a fill with no area
        Style(fill, stroked ? &stroke : nullptr);
        AppendPoint(mapped_[0]);
        content_ += "m ";
        for (std::size_t k = 1; k < mapped_.size(); ++k) {
            AppendPoint(mapped_[k]);
            content_ += "l ";
        }
        // A fill closes its outline by itself, but a stroke needs "h" for the last side and for a
        // proper join at the first corner.
        if (!open && stroked)
            content_ += "h ";
        Paint(fill != 0, stroked, mode == OddEvenMode);
    }

    void Path(const QPainterPath& path, bool filled) override
    {
        if (path.isEmpty())
            return;
        const QRgb fill = filled ? FillColour() : 0;
        Stroke stroke;
        const bool stroked = PenStroke(stroke);
        if (!fill && !stroked)
            return;
        // The path is collected apart from the content, so a coordinate that does not convert can
        // give up the whole path without leaving half of it, or its style, behind.
        path_.clear();
        Point start{0, 0};
        int startIndex = 0;
        const int n = path.elementCount();
        for (int k = 0; k < n;) {
            const QPainterPath::Element e = path.elementAt(k);
            // A curve takes three elements, two control points and its end, which are the operands
            // of "c". The bound keeps the look ahead inside the path.
            if (e.type == QPainterPath::CurveToElement && k + 2 < n) {
                for (int j = 0; j < 3; ++j) {
                    const QPointF q = transform_.map(QPointF(path.elementAt(k + j)));
                    Point p;
                    if (!Hundredths(q.x(), p.x) || !Hundredths(q.y(), p.y))
                        return;
                    AppendUnits(path_, p.x);
                    path_ += ' ';
                    AppendUnits(path_, p.y);
                    path_ += ' ';
                }
                path_ += "c\n";
                k += 3;
                continue;
            }
            const QPointF q = transform_.map(QPointF(e));
            Point p;
            if (!Hundredths(q.x(), p.x) || !Hundredths(q.y(), p.y))
                return;
            // Back at its start after more than one line: the subpath is closed, joined there.
            const bool closes = e.type != QPainterPath::MoveToElement && p.x == start.x && p.y == start.y
                                && k > startIndex + 1
                                && (k + 1 == n || path.elementAt(k + 1).type == QPainterPath::MoveToElement);
            // For a square from 0,0 through three corners and back, the element at k = 4 is equal
            // to the start and the last of its subpath, so "h" takes the place of the line. A
            // single line back to its start, k = startIndex + 1, stays a line.
            if (closes) {
                path_ += "h\n";
            } else {
                AppendUnits(path_, p.x);
                path_ += ' ';
                AppendUnits(path_, p.y);
                path_ += e.type == QPainterPath::MoveToElement ? " m\n" : " l\n";
            }
            if (e.type == QPainterPath::MoveToElement) {
                start = p;
                startIndex = k;
            }
            ++k;
        }
        Style(fill, stroked ? &stroke : nullptr);
        content_ += path_;
        Paint(fill != 0, stroked, path.fillRule() == Qt::OddEvenFill);
    }

    void Image(const QRectF& rect, const QImage& image, const QRectF& source) override
    {
        if (image.isNull())
            return;
        // Copies only when a part is asked for; the source is widened to whole pixels first.
        const QImage part = source.toAlignedRect() == image.rect() ? image : image.copy(source.toAlignedRect());
        if (part.isNull())
            return;
        const QImage argb = part.convertToFormat(QImage::Format_ARGB32);
        const int w = argb.width(), h = argb.height();
        std::string rgb, alpha;
        rgb.reserve(std::size_t(w) * std::size_t(h) * 3);
        alpha.reserve(std::size_t(w) * std::size_t(h));
        bool opaque = true;
        for (int y = 0; y < h; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                rgb += char(qRed(row[x]));
                rgb += char(qGreen(row[x]));
                rgb += char(qBlue(row[x]));
                alpha += char(qAlpha(row[x]));
                opaque &= qAlpha(row[x]) == 255;
            }
        }
        // The content stops for the image's objects and goes on in a stream of its own.
        const double m[6] = {100 * transform_.m11() * rect.width(),
                             100 * transform_.m12() * rect.width(),
                             -100 * transform_.m21() * rect.height(),
                             -100 * transform_.m22() * rect.height(),
                             100 * (transform_.m11() * rect.x() + transform_.m21() * rect.bottom() + transform_.dx()),
                             100 * (transform_.m12() * rect.x() + transform_.m22() * rect.bottom() + transform_.dy())};
        // Also false for a NaN. Nothing has been written yet, so the image is simply left out.
        if (!std::all_of(std::begin(m), std::end(m), [](double v) { return std::fabs(v) <= LargestCoordinate * 100; }))
            return;
        // The q and the Q below keep the image's matrix to itself; without them all later shapes
        // would be drawn in its unit square.
        content_ += "q ";
        for (const double v : m) {
            AppendDecimal(content_, v, 2);
            content_ += ' ';
        }
        content_ += "cm";
        const int a = int(std::lround(255 * std::clamp(opacity_, 0.0, 1.0)));
        if (a != 255) {
            auto [place, added] = states_.emplace(a << 8 | a, int(states_.size()));
            content_ += " /G";
            AppendInteger(content_, place->second);
            content_ += " gs";
        }
        content_ += " /I";
        // The name is the place the image will take in images_ further down, so nothing may be
        // added to images_ in between.
        AppendInteger(content_, std::int64_t(images_.size()));
        content_ += " Do Q\n";
        // An object cannot lie inside a stream, so the content has to end before the image is
        // written.
        EndContent();

        // 0 stands for no mask, which no object can have as its number.
        int mask = 0;
        if (!opaque) {
            mask = NewObject();
            WriteImage(mask, alpha, w, h, "/DeviceGray", 0);
        }
        const int number = NewObject();
        WriteImage(number, rgb, w, h, "/DeviceRGB", mask);
        images_.push_back(number);
        // Colours, pen and scale carry on from the stream before, so the remembered style stays
        // true and is not reset.
        BeginContent();
    }
    void WriteImage(int number, std::string_view samples, int w, int h, const char* space, int mask)
    {
        // Deflated before the object is begun, so that its length can stand in the dictionary
        // itself. deflated_ is free for this, as the content's last bytes went out in EndContent.
        deflated_.clear();
        Deflater deflater;
        deflater.Run(samples, true, deflated_);
        BeginObject(number);
        std::string head = "<</Type /XObject /Subtype /Image /Width ";
        AppendInteger(head, w);
        head += "/Height ";
        AppendInteger(head, h);
        head += "/ColorSpace";
        head += space;
        head += "/BitsPerComponent 8";
        if (mask) {
            head += "/SMask ";
            AppendInteger(head, mask);
            head += " 0 R";
        }
        head += "/Filter/FlateDecode/Length ";
        AppendInteger(head, std::int64_t(deflated_.size()));
        head += ">>\nstream\n";
        Out(head);
        Out(deflated_);
        Out("\nendstream\nendobj\n");
    }

    QSize size_;
    QString title_;
    TVectorWriter::Sink sink_;
    bool started_ = false, finished_ = false;

    std::string out_;       // the file's bytes not yet handed to the sink
    std::uint64_t offset_ = 0;  // the file's bytes so far
    // The 0 at the start is the place of object 0, so that an object's number is its index.
    std::vector<std::uint64_t> offsets_{0};  // by object number
    int next_ = FirstFree;
    // Scratch text for short objects, overwritten by each BeginObject.
    std::string object_;

    Deflater deflater_;
    std::string content_;   // the page's content not yet deflated
    std::string deflated_;
    std::string path_;
    bool contentOpen_ = false;
    int contentObject_ = 0, lengthObject_ = 0;
    std::uint64_t streamStart_ = 0;
    std::vector<int> contents_;
    // Object numbers; the index is the number in the image's name.
    std::vector<int> images_;
    std::map<int, int> states_;  // fill alpha << 8 | stroke alpha: the graphics state's number

    // The content's state where the last shape left it (PDF's defaults at first).
    QRgb fill_ = 0;
    // Width 1 is PDF's default of one unit, here a hundredth of a pixel, so a pen one pixel wide
    // (100) is written at its first use.
    Stroke stroke_{0, 1, 0, 0, 10, {}};
    // Both opaque, as a page begins; a drawing without transparency writes no graphics state.
    int alphas_ = 0xFFFF;
};

// A negative side becomes 0 for the device and the engine alike, so that the two agree on the
// page.
TPdfWriter::TPdfWriter(QSize size, const QString& title, Sink sink)
    : TVectorWriter(size.expandedTo(QSize(0, 0)), 72,
                    std::make_unique<TPdfEngine>(size.expandedTo(QSize(0, 0)), title, std::move(sink)))
{
}

}  // namespace varnel
