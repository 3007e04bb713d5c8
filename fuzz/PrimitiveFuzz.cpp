#include "ByteReader.h"
#include "PrimitiveFuzz.h"

#include "Application.h"
#include "Canvas.h"
#include "QtBridge.h"
#include "UVarnel.h"
#include "WinControl.h"

#include <QCoreApplication>
#include <QWidget>
#include <QFontMetrics>
#include <QImage>
#include <QRectF>

#include <QEvent>

#include <algorithm>
#include <functional>
#include <array>
#include <span>
#include <string_view>
#include <utility>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace varnel;

namespace {

class SilentPresenter final : public TPresenter {
public:
    void ShowMessage(const std::string&, const std::string&) override {}
    void ShowError(const std::string&, const std::string&) override {}
};

[[noreturn]] void Finding(const char* what)
{
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

// The primitive session's reads, on top of the bytes.
class Reader : public ByteReader {
public:
    using ByteReader::ByteReader;
    // A size of 0 to 512 pixels a side.
    std::pair<int, int> Size()
    {
        const int width = U16() % 513;
        return {width, U16() % 513};
    }
    std::int64_t I64()
    {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= std::uint64_t(Byte()) << (8 * i);
        std::int64_t result;
        std::memcpy(&result, &v, sizeof result);
        return result;
    }

    // Mostly values where faults live; otherwise any finite extended, by mantissa and exponent.
    Extended Real()
    {
        using L = std::numeric_limits<Extended>;
        // 1e-20, 1e4000 and 1e-4000 as their literals round them.
        const Extended tiny = Math::FromBits({0xBCE5086492111AEBu, 0x3FBC});
        const Extended huge = Math::FromBits({0xD1BA8323FE558C61u, 0x73E6});
        const Extended minute = Math::FromBits({0x9C3D73864F3805C0u, 0x0C17});
        static const std::array<Extended, 34> special = {
            0.0, -0.0, 1, -1, 0.5, 100, -100, 30, 90, 180, 1e20, tiny,
            Math::Pi, Math::Pi / 2, 9223372036854775808.0, -9223372036854775808.0,
            L::quiet_NaN(), L::infinity(), -L::infinity(), huge, -huge, minute,
            L::max(), L::lowest(), L::denorm_min(), L::min(), 2147483647.0, -2147483648.0,
            Math::NextAfter(1e20, 0), 45.5, 3, -3, 5, 1e12};
        const std::uint8_t kind = Byte();
        if (kind < 160)
            return special[kind % special.size()];
        const std::int64_t mantissa = I64();
        const int exponent = int(U16() % 32891) - 16445 - 63;
        return Math::Ldexp(Extended(mantissa), exponent);
    }

    TPoint3D Point() { return {Real(), Real(), Real()}; }

    // A pixel coordinate: mostly near the layer or the edges of the 32-bit plane.
    int Pixel()
    {
        constexpr int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
        static constexpr int special[] = {0, 1, -1, 50, 199, 200, 511, -300, big, small, big - 40, small + 40,
                                          1 << 23, -(1 << 23), 1 << 25, -(1 << 25), 1 << 30, -(1 << 30)};
        const std::uint8_t kind = Byte();
        if (kind < 128)
            return special[kind % std::size(special)];
        const std::uint32_t low = U16();
        return int(low | std::uint32_t(U16()) << 16);
    }
    TPoint PixelPoint() { return {Pixel(), Pixel()}; }

    // Any bytes, valid UTF-8 or not.
    std::string Text()
    {
        std::string text(Byte() % 48, '\0');
        for (char& c : text)
            c = char(Byte());
        return text;
    }
};

void CheckInvariants(TVarnel& view, bool drew)
{
    if (!(view.MinX() < view.MaxX()) || !(view.MinY() < view.MaxY()))
        Finding("the window became empty, inverted or NaN");
    // The layer follows the control's size when something is drawn (a resize alone keeps it).
    const QImage& layer = view.Layer();
    const bool empty = view.Width() == 0 || view.Height() == 0;
    if (drew && (empty ? !layer.isNull() : layer.width() != view.Width() || layer.height() != view.Height()))
        Finding("the layer does not match the control's size after drawing");
}

// How far the last canvas operation can reach, in pixels: its points grown by the pen's width,
// or for text a disc around its reference point as wide as the text is long and high.
class Reach final : public TCanvasObserver {
public:
    explicit Reach(TCanvas& canvas) : canvas_(canvas) { canvas_.SetObserver(this); }
    ~Reach() override { canvas_.SetObserver(nullptr); }

    void Forget() { box_ = QRectF(); }
    bool Misses(const QImage& layer) const
    {
        return !box_.isNull() && !box_.intersects(QRectF(0, 0, layer.width(), layer.height()));
    }

    void LineDrawn(TPoint from, TPoint to, const TPen& pen) override
    {
        const TPoint points[] = {from, to};
        Cover(points, pen.Width() + 2);
    }
    void PolygonDrawn(std::span<const TPoint> points, const TPen& pen, const TBrush&) override
    {
        Cover(points, pen.Width() + 2);
    }
    void TextDrawn(TPoint at, std::string_view text, const TFont& font, const TBrush&) override
    {
        const TPoint points[] = {at};
        Cover(points, canvas_.TextWidth(text) + QFontMetrics(ToQFont(font)).height() + 2);
    }

private:
    void Cover(std::span<const TPoint> points, double margin)
    {
        if (points.empty())
            return;
        double left = points[0].X, right = left, top = points[0].Y, bottom = top;
        for (const TPoint& p : points) {
            left = std::min(left, double(p.X));
            right = std::max(right, double(p.X));
            top = std::min(top, double(p.Y));
            bottom = std::max(bottom, double(p.Y));
        }
        box_ = QRectF(QPointF(left - margin, top - margin), QPointF(right + margin, bottom + margin));
    }

    TCanvas& canvas_;
    QRectF box_;
};

// A primitive that fails must leave the layer as it was; one that succeeds far outside the
// control must not touch it either.
template <class Primitive>
void Whole(TVarnel& view, Reach& reach, Primitive&& primitive)
{
    const QImage before = view.Layer().copy();
    const auto changed = [&] {
        return view.Layer().size() == before.size() && !before.isNull() && view.Layer() != before;
    };
    reach.Forget();
    try {
        primitive();
    } catch (const EMathError&) {
        if (changed())
            Finding("a failed primitive left part of its drawing");
        throw;
    }
    if (reach.Misses(view.Layer()) && changed())
        Finding("a primitive far outside the control drew inside it");
}

// The control under test, with a Paint that may draw, clear or delete it.
class FuzzView final : public TVarnel {
public:
    enum PaintMode { Plain, Draws, Clears, Deletes };
    PaintMode mode = Plain;
    const std::function<void()>* destroy = nullptr;  // deletes this control (and what watches it)

protected:
    void Paint() override
    {
        switch (mode) {
        case Plain: TVarnel::Paint(); break;
        case Draws:
            Canvas().MoveTo(-5, 3);
            Canvas().LineTo(Width() + 5, Height() / 2);
            Canvas().Rectangle(1, 1, Width() - 1, Height() - 1);
            break;
        case Clears:
            Clear();  // nested: erases only
            Canvas().LineTo(Width() / 2, Height());
            break;
        case Deletes: (*destroy)(); break;
        }
    }
};

// Containers the control moves between: A shown, B and C inside it at first.
struct Containers {
    TWinControl a, b, c;
    TWinControl* Pick(std::uint8_t k) { return k % 4 == 0 ? &a : k % 4 == 1 ? &b : k % 4 == 2 ? &c : nullptr; }
};

// Calls that misuse the object graph: huge sizes, parent changes (cycles included), Paint
// overrides, deletions from handlers. True when the control was deleted.
void Misuse(std::uint8_t op, Reader& in, FuzzView& view, Containers& boxes)
{
    switch (op % 11) {
    case 0:
    case 1: {
        // Up to 30,000 a side: one side long and the other short (the layer stays small enough to
        // copy at every primitive), or both long, past 2^28 pixels, which is refused.
        const bool refused = in.Byte() & 0x80;
        const int longSide = refused ? 16385 + in.U16() % 13616 : in.U16() % 30001;
        const int other = refused ? 16385 + in.U16() % 13616 : in.Byte() % 65;
        if (op % 2)
            view.SetBounds(0, 0, longSide, other);
        else
            view.SetBounds(0, 0, other, longSide);
        break;
    }
    case 2:
    case 3: view.SetParent(boxes.Pick(in.Byte())); break;
    case 4: {
        const std::uint8_t k = in.Byte();
        TWinControl& moved = k & 1 ? boxes.b : boxes.c;
        TWinControl* parent = boxes.Pick(k >> 1);
        if (parent == &boxes.a || parent == nullptr) {
            moved.SetParent(parent);
            break;
        }
        bool cycle = parent == &moved;
        for (const TControl* p = parent; p; p = p->Parent())
            cycle = cycle || p == &moved;
        try {
            moved.SetParent(parent);
        } catch (const EInvalidOperation&) {
            if (!cycle)
                Finding("a parent change without a cycle was refused");
            if (parent->Parent() == &moved && moved.Parent() == parent)
                Finding("a refused parent change made a cycle");
            break;
        }
        if (cycle)
            Finding("a parent cycle was accepted");
        break;
    }
    case 5:
    case 6: view.mode = FuzzView::PaintMode(in.Byte() % 3); break;
    case 7: view.mode = FuzzView::Deletes; break;
    case 8:
        view.Viewer().SetOnChange([destroy = view.destroy](TObject*) { (*destroy)(); });
        break;
    case 9: view.Repaint(); break;
    default: view.Viewer().SetOnChange(nullptr); break;
    }
}

// One call; true when it was a primitive that reached the canvas.
bool Step(Reader& in, FuzzView& view, Reach& reach, TViewer& spare, Containers& boxes)
{
    // 234 and up (past nine whole rounds of the 26 plain calls) misuse the object graph.
    const std::uint8_t byte = in.Byte();
    if (byte >= 234) {
        Misuse(std::uint8_t(byte - 234), in, view, boxes);
        return false;
    }
    const std::uint8_t op = byte % 26;
    switch (op) {
    case 0: view.Viewer().SetLongitude(in.Real()); break;
    case 1: view.Viewer().SetLatitude(in.Real()); break;
    case 2: view.Viewer().SetSize(in.Real()); break;
    case 3: view.Viewer().SetDistance(in.Real()); break;
    case 4: view.Viewer().SetZoom(in.Real()); break;
    case 5: view.SetMinX(in.Real()); break;
    case 6: view.SetMaxX(in.Real()); break;
    case 7: view.SetMinY(in.Real()); break;
    case 8: view.SetMaxY(in.Real()); break;
    case 9:
    case 10: view.MoveTo3D(in.Point()); break;
    case 11:
    case 12:
    case 13: {
        const TPoint3D p = in.Point();
        Whole(view, reach, [&] { view.LineTo3D(p); });
        break;
    }
    case 14: {
        std::vector<TPoint3D> points(in.Byte() % 20);
        for (TPoint3D& p : points)
            p = in.Point();
        Whole(view, reach, [&] { view.Polygon3D(points); });
        break;
    }
    case 15: {
        const TPoint3D p1 = in.Point(), p2 = in.Point();
        const std::string text = in.Text();
        Whole(view, reach, [&] { view.TextOut3D(p1, p2, text); });
        break;
    }
    case 16: view.Clear(); break;
    case 17: {
        static constexpr int widths[] = {1, 1, 2, 3, 5, 40, 1000, 0};
        const std::uint8_t b = in.Byte();
        view.Pen().SetWidth(widths[b % 8]);
        view.Pen().SetStyle(TPenStyle(b / 8 % 6));
        view.Brush().SetStyle(b & 0x80 ? bsSolid : bsClear);
        const std::int16_t height = std::int16_t(in.U16());
        view.Font().SetHeight(height % 4 == 0 ? height * 4 : height % 64);
        break;
    }
    case 18: QCoreApplication::processEvents(); break;
    case 19: {
        const auto [width, height] = in.Size();
        view.SetBounds(0, 0, width, height);
        break;
    }
    case 20: {
        const std::uint8_t which = in.Byte() % 5;
        const Extended value = in.Real();
        try {
            switch (which) {
            case 0: spare.SetLongitude(value); break;
            case 1: spare.SetLatitude(value); break;
            case 2: spare.SetSize(value); break;
            case 3: spare.SetDistance(value); break;
            default: spare.SetZoom(value); break;
            }
        } catch (const EMathError&) {
        }
        view.SetViewer(spare);
        break;
    }
    case 21: view.Invalidate(); break;
    // The canvas itself, at any pixel of the 32-bit plane.
    case 22: {
        const TPoint p = in.PixelPoint();
        view.Canvas().MoveTo(p.X, p.Y);
        break;
    }
    case 23: {
        const TPoint p = in.PixelPoint();
        Whole(view, reach, [&] {
            view.Canvas().Pen() = view.Pen();
            view.Canvas().LineTo(p.X, p.Y);
        });
        break;
    }
    case 24: {
        std::vector<TPoint> points(in.Byte() % 8);
        for (TPoint& p : points)
            p = in.PixelPoint();
        Whole(view, reach, [&] {
            view.Canvas().Pen() = view.Pen();
            view.Canvas().Brush() = view.Brush();
            view.Canvas().Polygon(points);
        });
        break;
    }
    default: {
        const TPoint p = in.PixelPoint();
        const int escapement = int(in.U16() % 3600);
        const std::string text = in.Text();
        Whole(view, reach, [&] {
            view.Canvas().Font() = view.Font();
            view.Canvas().Font().SetEscapement(escapement);
            view.Canvas().TextOut(p.X, p.Y, text);
        });
        break;
    }
    }
    return (op >= 9 && op <= 15) || op >= 22;
}

}  // namespace

std::unique_ptr<TPresenter> MakeSilentPresenter() { return std::make_unique<SilentPresenter>(); }

void StartFuzzApplication()
{
    static int argc = 1;
    static char name[] = "varnel-fuzz";
    static char* argv[] = {name, nullptr};
    if (Application())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept to the end of the process: QApplication must not be destroyed by exit handlers, after
    // Qt's own statics are gone.
    static TApplication* const app = new TApplication(argc, argv);
    app->SetPresenter(MakeSilentPresenter());
}

void RunPrimitiveSession(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    Containers boxes;
    boxes.a.SetBounds(0, 0, 520, 520);
    boxes.a.Widget()->show();  // so that processed events paint the layer too
    boxes.b.SetParent(&boxes.a);
    boxes.b.SetBounds(0, 0, 300, 300);
    boxes.c.SetParent(&boxes.a);
    boxes.c.SetBounds(10, 10, 300, 300);
    const std::pair<int, int> size0 = in.Size();
    TViewer spare;
    spare.SetZoom(1 / Extended(1e20));  // the literal 1e-20L

    // The control and its observer; a handler may delete both, and the next step gets new ones.
    FuzzView* view = nullptr;
    std::unique_ptr<Reach> reach;
    bool deleted = false;
    const std::function<void()> destroy = [&] {
        reach.reset();
        delete view;
        view = nullptr;
        deleted = true;
    };
    const auto create = [&] {
        view = new FuzzView;
        view->SetParent(&boxes.a);
        view->SetBounds(0, 0, size0.first, size0.second);
        reach = std::make_unique<Reach>(view->Canvas());
        view->destroy = &destroy;
    };
    create();

    for (int steps = 0; steps < 64 && !in.AtEnd(); ++steps) {
        bool drew = false;
        deleted = false;
        try {
            drew = Step(in, *view, *reach, spare, boxes);
        } catch (const EZeroDivide&) {
        } catch (const EInvalidOp&) {
        } catch (const EOverflow&) {
        } catch (const EOutOfResources&) {  // a layer past 2^28 pixels
        } catch (const EInvalidOperation&) {  // drawing without a parent
            if (view && view->Parent())
                Finding("EInvalidOperation from a control with a parent");
        }
        if (deleted) {
            create();
            continue;
        }
        CheckInvariants(*view, drew);
    }
    reach.reset();
    delete view;
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
