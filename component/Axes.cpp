#include "Axes.h"

#include "Canvas.h"
#include "Exceptions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace varnel {

namespace {

constexpr double MinimumEdge = 20;  // pixels: an edge shorter than this is an axis seen end on
constexpr int Gap = 3;              // pixels between a tick's end and its label, a label and a title
constexpr int Margin = 2;           // pixels two labels keep between them
constexpr int TitleTries = 6;

struct TVec {
    double x = 0, y = 0;
};
TVec operator+(TVec a, TVec b) { return {a.x + b.x, a.y + b.y}; }
TVec operator-(TVec a, TVec b) { return {a.x - b.x, a.y - b.y}; }
TVec operator*(TVec a, double k) { return {a.x * k, a.y * k}; }
double Dot(TVec a, TVec b) { return a.x * b.x + a.y * b.y; }
double Length(TVec a) { return std::hypot(a.x, a.y); }

using TCoords = std::array<Extended, 3>;
TPoint3D At(const TCoords& c) { return Point3D(c[0], c[1], c[2]); }

// The control's projection before its truncation to whole pixels: the exact pixels come from
// the control itself, this only steers the layout. Valid once the control projected a point.
class TScreen {
public:
    explicit TScreen(TVarnel& view)
        : v_(view.Viewer()), minX_(view.OriginX()), maxY_(view.OriginY()), scale_(view.Scale())
    {
    }
    TVec operator()(const TCoords& c) const
    {
        const Extended r = 1 / (v_.Distance() - (v_.Ix() * c[0] + v_.Iy() * c[1] + v_.Iz() * c[2]));
        const Extended u = r * (v_.Jx() * c[0] + v_.Jy() * c[1]);
        const Extended w = r * (v_.Kx() * c[0] + v_.Ky() * c[1] + v_.Kz() * c[2]);
        return {double((u - minX_) * scale_), double((maxY_ - w) * scale_)};
    }

private:
    const TViewer& v_;
    Extended minX_, maxY_, scale_;
};

bool Overlap(const TRect& a, const TRect& b)
{
    return a.Left < b.Right + Margin && b.Left < a.Right + Margin && a.Top < b.Bottom + Margin
        && b.Top < a.Bottom + Margin;
}

bool OverlapsAny(const TRect& r, const std::vector<TAxisLabel>& labels)
{
    return std::any_of(labels.begin(), labels.end(), [&](const TAxisLabel& l) { return Overlap(r, l.rect); });
}

int Pixel(double x)
{
    constexpr double limit = 1 << 30;  // far outside any canvas, and its sums stay in an int
    return int(std::lround(std::clamp(x, -limit, limit)));
}

// The rectangle of a width x height text wholly beyond the line through anchor across d (a unit
// vector), touching it: its centre is anchor + d times the rectangle's reach along d.
TRect Beyond(TVec anchor, TVec d, int width, int height)
{
    const TVec centre = anchor + d * (width / 2.0 * std::fabs(d.x) + height / 2.0 * std::fabs(d.y));
    const int left = Pixel(centre.x - width / 2.0), top = Pixel(centre.y - height / 2.0);
    return {left, top, left + width, top + height};
}

// How far the rectangle reaches beyond the line through from across d.
double Reach(const TRect& r, TVec from, TVec d)
{
    double reach = 0;
    for (double x : {double(r.Left), double(r.Right)})
        for (double y : {double(r.Top), double(r.Bottom)})
            reach = std::max(reach, Dot(TVec{x, y} - from, d));
    return reach;
}

// The same double to the bit (-0 is not 0: the ticks' lo and hi keep the sign).
bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

std::string Shown(Extended x)
{
    std::ostringstream text;
    text.precision(17);
    text << NearestLongDouble(Math::Bits(x));
    return text.str();
}

// Restores what Draw and Plan change on the control and its canvas, also when a fault leaves.
class TSavedState {
public:
    explicit TSavedState(TVarnel& view)
        : view_(view), pen_(view.Pen()), brush_(view.Canvas().Brush()), font_(view.Canvas().Font())
    {
    }
    ~TSavedState()
    {
        view_.SetPen(pen_);
        view_.Canvas().Brush() = brush_;
        view_.Canvas().Font() = font_;
    }
    TSavedState(const TSavedState&) = delete;
    TSavedState& operator=(const TSavedState&) = delete;

private:
    TVarnel& view_;
    TPen pen_;
    TBrush brush_;
    TFont font_;
};

// Whether the eye at E sees the outside of the face of axis a at value (lo or hi): it stands
// beyond the face's plane.
bool FacesEye(const TCoords& E, std::size_t a, Extended value, const TCoords& lo)
{
    return value == lo[a] ? E[a] < value : E[a] > value;
}

// The edge along axis a for its ticks, as a point with the other two coordinates set: for X and
// Y the one at the front of the other horizontal axis and the back of Z, for Z the vertical
// silhouette edge nearer the eye. Where perspective makes that edge no silhouette edge (a close
// eye sees faces that the eye's direction alone counts as behind), the silhouette edge nearest
// the eye, lowest on screen of equals; none where no edge along a is on the silhouette (the
// vertical edges, to a close eye straight above the box).
std::optional<TCoords> TickEdge(std::size_t a, const TCoords& lo, const TCoords& hi, const TCoords& back, const TCoords& front,
                 const TCoords& eye, Extended distance, const TScreen& screen)
{
    TCoords edge = front;
    if (a != 2)
        edge[2] = back[2];
    else if (Math::Abs(eye[0]) * (hi[0] - lo[0]) >= Math::Abs(eye[1]) * (hi[1] - lo[1]))
        edge[1] = back[1];
    else
        edge[0] = back[0];

    // The eye's point: where I.P equals Distance on the line of I.
    const Extended reach = distance / (eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
    const TCoords E{eye[0] * reach, eye[1] * reach, eye[2] * reach};
    const std::size_t b = (a + 1) % 3, c = (a + 2) % 3;
    auto silhouette = [&](const TCoords& e) { return FacesEye(E, b, e[b], lo) != FacesEye(E, c, e[c], lo); };
    if (silhouette(edge))
        return edge;
    bool found = false;
    TCoords best = edge;
    Extended bestDistance = 0;
    double bestLow = 0;
    for (Extended vb : {lo[b], hi[b]})
        for (Extended vc : {lo[c], hi[c]}) {
            TCoords candidate = edge;
            candidate[b] = vb;
            candidate[c] = vc;
            if (!silhouette(candidate))
                continue;
            candidate[a] = lo[a] / 2 + hi[a] / 2;
            Extended d2 = 0;
            for (std::size_t k = 0; k < 3; ++k)
                d2 += (candidate[k] - E[k]) * (candidate[k] - E[k]);
            const double low = screen(candidate).y;
            if (!found || d2 < bestDistance || (d2 == bestDistance && low > bestLow)) {
                found = true;
                best = candidate;
                bestDistance = d2;
                bestLow = low;
            }
        }
    if (!found)
        return std::nullopt;
    return best;
}

}  // namespace

struct TAxes::TPlan {
    TCoords lo{}, hi{}, back{};
    struct TAxisPlan {
        bool shown = false;
        std::shared_ptr<const TTicks> ticks;  // none while not shown
        TCoords edge{};          // a point of the tick edge: its other two coordinates matter
        int tickAxis = 0;        // tick marks run along this axis...
        Extended tickReach = 0;  // ...this far (world units, signed); 0 for none
    };
    std::array<TAxisPlan, 3> axes;
    std::vector<TAxisLabel> labels;
    TCoords offset{};  // LabelOffset: labelled value = world coordinate + offset

    Extended Labelled(std::size_t a, Extended world) const { return world + offset[a]; }
    Extended World(std::size_t a, double labelled) const { return Extended(labelled) - offset[a]; }
};


void TAxes::SetLabelOffset(const TPoint3D& offset)
{
    for (Extended v : {offset.X, offset.Y, offset.Z})
        if (!Math::IsFinite(v))
            throw std::invalid_argument("An axes' label offset must be finite");
    labelOffset_ = offset;
}

TAxes::TAxes()
{
    gridPen_.SetColor(0xC8C8C8);
}

void TAxes::SetBounds(const TBox& box)
{
    constexpr Extended largest = std::numeric_limits<double>::max();
    const std::array<std::pair<Extended, Extended>, 3> ranges{
        {{box.minX, box.maxX}, {box.minY, box.maxY}, {box.minZ, box.maxZ}}};
    for (int a = 0; a < 3; ++a) {
        const auto [low, high] = ranges[std::size_t(a)];
        const std::string range = std::string(1, char('X' + a)) + " is [" + Shown(low) + ", " + Shown(high) + "]";
        if (!Math::IsFinite(low) || !Math::IsFinite(high) || Math::Abs(low) > largest || Math::Abs(high) > largest)
            throw std::invalid_argument("Axes bounds must be finite and within a double's range: " + range);
        if (low > high)
            throw std::invalid_argument("Axes bounds must have min <= max: " + range);
    }
    bounds_ = box;
    hasBounds_ = true;
}

void TAxes::SetBounds(const TMeshView& mesh)
{
    TBox box;
    bool any = false;
    for (int row = 0; row < mesh.rows; ++row)
        for (int column = 0; column < mesh.columns; ++column) {
            const TPoint3D& p = mesh(row, column);
            if (!Math::IsFinite(p.X) || !Math::IsFinite(p.Y) || !Math::IsFinite(p.Z))
                continue;
            if (!any) {
                box = {p.X, p.X, p.Y, p.Y, p.Z, p.Z};
                any = true;
                continue;
            }
            box.minX = std::min(box.minX, p.X), box.maxX = std::max(box.maxX, p.X);
            box.minY = std::min(box.minY, p.Y), box.maxY = std::max(box.maxY, p.Y);
            box.minZ = std::min(box.minZ, p.Z), box.maxZ = std::max(box.maxZ, p.Z);
        }
    if (!any)
        throw std::invalid_argument("Axes bounds from a mesh need a finite point; this mesh has none");
    SetBounds(box);
}

std::shared_ptr<const TTicks> TAxes::Ticks(std::size_t axis, double lo, double hi, int wanted) const
{
    TTickMemo& memo = tickMemo_[axis];
    if (!memo.ticks || !SameBits(memo.lo, lo) || !SameBits(memo.hi, hi) || memo.wanted != wanted) {
        memo.ticks = std::make_shared<const TTicks>(NiceTicks(lo, hi, wanted));
        memo.lo = lo, memo.hi = hi, memo.wanted = wanted;
    }
    return memo.ticks;
}

TAxes::TPlan TAxes::Plan(TVarnel& view) const
{
    if (!hasBounds_)
        throw EInvalidOperation("Axes have no bounds to draw: give them with SetBounds");
    TPlan plan;
    const TCoords minimum{bounds_.minX, bounds_.minY, bounds_.minZ};
    const TCoords maximum{bounds_.maxX, bounds_.maxY, bounds_.maxZ};
    plan.offset = {labelOffset_.X, labelOffset_.Y, labelOffset_.Z};
    for (std::size_t a = 0; a < 3; ++a) {
        plan.lo[a] = minimum[a];
        plan.hi[a] = maximum[a];
        const Extended lo = plan.Labelled(a, minimum[a]), hi = plan.Labelled(a, maximum[a]);
        const auto [low, high] = TickRange(double(lo), double(hi));
        if (low != double(lo) || high != double(hi))
            plan.lo[a] = plan.World(a, low), plan.hi[a] = plan.World(a, high);
    }
    // Every corner through the control first: its faults, and a current projection for TScreen.
    for (int corner = 0; corner < 8; ++corner)
        view.Project(Point3D(corner & 1 ? plan.hi[0] : plan.lo[0], corner & 2 ? plan.hi[1] : plan.lo[1],
                             corner & 4 ? plan.hi[2] : plan.lo[2]));
    const TViewer& viewer = view.Viewer();
    const TCoords eye{viewer.Ix(), viewer.Iy(), viewer.Iz()};
    TCoords front{};
    for (std::size_t a = 0; a < 3; ++a) {
        // An eye exactly level with a pair of faces sees neither: the floor then counts as behind.
        plan.back[a] = eye[a] >= 0 ? plan.lo[a] : plan.hi[a];
        front[a] = eye[a] >= 0 ? plan.hi[a] : plan.lo[a];
    }
    const TScreen screen(view);
    TCoords middle{};
    for (std::size_t a = 0; a < 3; ++a)
        middle[a] = plan.lo[a] / 2 + plan.hi[a] / 2;
    const TVec centre = screen(middle);

    TCanvas& canvas = view.Canvas();
    const TSavedState saved(view);
    TFont upright = font_;
    upright.SetEscapement(0);
    canvas.Font() = upright;
    const int height = canvas.TextHeight();

    std::array<TVec, 3> from{}, outward{};
    std::array<std::vector<TAxisLabel>, 3> own;
    for (std::size_t a = 0; a < 3; ++a) {
        TPlan::TAxisPlan& axis = plan.axes[a];
        const std::optional<TCoords> edge = TickEdge(a, plan.lo, plan.hi, plan.back, front, eye, viewer.Distance(), screen);
        if (!edge)
            continue;
        axis.edge = *edge;
        TCoords start = axis.edge, end = axis.edge, mid = axis.edge;
        start[a] = plan.lo[a];
        end[a] = plan.hi[a];
        mid[a] = middle[a];
        const TVec A = screen(start), along = screen(end) - A;
        const double length = Length(along);
        if (!(length >= MinimumEdge))
            continue;
        axis.shown = true;
        axis.ticks = Ticks(a, double(plan.Labelled(a, plan.lo[a])), double(plan.Labelled(a, plan.hi[a])),
                           WantedTicks(length, tickSpacing_));

        // Across the edge, away from the box; the box's centre is on the edge's line only when
        // the box is flat on screen, and then its outward world directions decide.
        TVec d{-along.y / length, along.x / length};
        std::array<TVec, 2> rates{};  // pixels per world unit along each other axis, outwards
        std::array<int, 2> others{int((a + 1) % 3), int((a + 2) % 3)};
        std::array<Extended, 2> signs{};
        for (std::size_t k = 0; k < 2; ++k) {
            const std::size_t b = std::size_t(others[k]);
            signs[k] = axis.edge[b] == plan.hi[b] ? 1 : -1;
            const Extended step = (plan.hi[b] - plan.lo[b]) / 100 * signs[k];
            TCoords moved = mid;
            moved[b] += step;
            rates[k] = (screen(moved) - screen(mid)) * double(1 / Math::Abs(step));
        }
        const double side = Dot(centre - A, d);
        const double worldSide = Dot(rates[0], d) + Dot(rates[1], d);
        if (std::fabs(side) >= 0.5 ? side > 0 : worldSide != 0 ? worldSide < 0 : d.y < 0)
            d = d * -1;
        from[a] = A;
        outward[a] = d;

        // Tick marks along whichever outward world direction shows most nearly across the edge.
        std::array<double, 2> alignment{};
        for (std::size_t k = 0; k < 2; ++k)
            alignment[k] = Length(rates[k]) > 0 ? Dot(rates[k], d) / Length(rates[k]) : -2;
        const std::size_t k = alignment[1] > alignment[0] ? 1 : 0;
        const double rate = Length(rates[k]);
        if (alignment[k] > 0 && rate > 0) {
            const std::size_t b = std::size_t(others[k]);
            axis.tickAxis = others[k];
            axis.tickReach = signs[k] * std::min(Extended(tickLength_) / Extended(rate), (plan.hi[b] - plan.lo[b]) / 4);
        }

        // Labels: the first stride (by multiples of the step, so that 0 keeps its label) at which
        // none overlap; then those an earlier axis' labels leave room for.
        std::vector<TAxisLabel> candidates;
        for (std::size_t i = 0; i < axis.ticks->values.size(); ++i) {
            TCoords at = axis.edge;
            at[a] = plan.World(a, axis.ticks->values[i]);
            const std::string& text = axis.ticks->labels[i];
            const TVec anchor = screen(at) + d * double(tickLength_ + Gap);
            candidates.push_back({text, Beyond(anchor, d, canvas.TextWidth(text), height), int(a), false});
        }
        std::vector<TAxisLabel> kept;
        for (std::size_t stride = 1; stride <= candidates.size(); ++stride) {
            kept.clear();
            for (std::size_t i = 0; i < candidates.size(); ++i)
                if (axis.ticks->multiples[i] % std::int64_t(stride) == 0)
                    kept.push_back(candidates[i]);
            if (kept.empty())
                for (std::size_t i = 0; i < candidates.size(); i += stride)
                    kept.push_back(candidates[i]);
            bool clear = true;
            for (std::size_t i = 0; i < kept.size() && clear; ++i)
                for (std::size_t j = i + 1; j < kept.size() && clear; ++j)
                    clear = !Overlap(kept[i].rect, kept[j].rect);
            if (clear)
                break;
        }
        std::erase_if(kept, [&](const TAxisLabel& label) { return OverlapsAny(label.rect, plan.labels); });
        if (kept.size() < 2)
            continue;  // one number alone gives no scale
        own[a] = kept;
        plan.labels.insert(plan.labels.end(), kept.begin(), kept.end());
    }

    for (std::size_t a = 0; a < 3; ++a) {
        const TPlan::TAxisPlan& axis = plan.axes[a];
        if (!axis.shown || titles_[a].empty())
            continue;
        double reach = tickLength_ + Gap;
        for (const TAxisLabel& label : own[a])
            reach = std::max(reach, Reach(label.rect, from[a], outward[a]));
        TCoords mid = axis.edge;
        mid[a] = middle[a];
        const int width = canvas.TextWidth(titles_[a]);
        for (int attempt = 0; attempt < TitleTries; ++attempt) {
            const TVec anchor = screen(mid) + outward[a] * (reach + Gap + attempt * height);
            const TRect rect = Beyond(anchor, outward[a], width, height);
            if (!OverlapsAny(rect, plan.labels)) {
                plan.labels.push_back({titles_[a], rect, int(a), true});
                break;
            }
        }
    }
    return plan;
}

std::vector<TAxisLabel> TAxes::Layout(TVarnel& view) const { return Plan(view).labels; }

std::array<TTicks, 3> TAxes::AxisTicks(TVarnel& view) const
{
    const TPlan plan = Plan(view);
    std::array<TTicks, 3> ticks;
    for (std::size_t a = 0; a < 3; ++a)
        if (plan.axes[a].ticks)
            ticks[a] = *plan.axes[a].ticks;
    return ticks;
}

void TAxes::Draw(TVarnel& view) const
{
    const TPlan plan = Plan(view);
    const TSavedState saved(view);
    auto line = [&](const TCoords& p, const TCoords& q) {
        view.MoveTo3D(At(p));
        view.LineTo3D(At(q));
    };

    if (grid_) {
        view.SetPen(gridPen_);
        for (std::size_t a = 0; a < 3; ++a)
            for (std::size_t k = 1; k <= 2; ++k) {
                const std::size_t b = (a + k) % 3, c = (a + 3 - k) % 3;  // lines of constant b across c
                if (!plan.axes[b].shown)
                    continue;
                for (double value : plan.axes[b].ticks->values) {
                    if (value == double(plan.Labelled(b, plan.lo[b])) || value == double(plan.Labelled(b, plan.hi[b])))
                        continue;  // on an edge of the box
                    TCoords p{}, q{};
                    p[a] = q[a] = plan.back[a];
                    p[b] = q[b] = plan.World(b, value);
                    p[c] = plan.lo[c];
                    q[c] = plan.hi[c];
                    line(p, q);
                }
            }
    }

    view.SetPen(pen_);
    for (std::size_t a = 0; a < 3; ++a) {
        const std::size_t b = (a + 1) % 3, c = (a + 2) % 3;
        for (Extended vb : {plan.lo[b], plan.hi[b]})
            for (Extended vc : {plan.lo[c], plan.hi[c]}) {
                if (!closedBox_ && vb != plan.back[b] && vc != plan.back[c])
                    continue;  // around the corner nearest the eye
                TCoords p{}, q{};
                p[b] = q[b] = vb;
                p[c] = q[c] = vc;
                p[a] = plan.lo[a];
                q[a] = plan.hi[a];
                line(p, q);
            }
    }
    for (std::size_t a = 0; a < 3; ++a) {
        const TPlan::TAxisPlan& axis = plan.axes[a];
        if (!axis.shown)
            continue;
        const std::size_t b = (a + 1) % 3, c = (a + 2) % 3;
        if (!closedBox_ && axis.edge[b] != plan.back[b] && axis.edge[c] != plan.back[c]) {
            // A close eye's tick edge may lie off the back panes: the ticks need their line.
            TCoords p = axis.edge, q = axis.edge;
            p[a] = plan.lo[a];
            q[a] = plan.hi[a];
            line(p, q);
        }
        if (axis.tickReach == 0)
            continue;
        for (double value : axis.ticks->values) {
            TCoords p = axis.edge;
            p[a] = plan.World(a, value);
            TCoords q = p;
            q[std::size_t(axis.tickAxis)] += axis.tickReach;
            line(p, q);
        }
    }

    TCanvas& canvas = view.Canvas();
    TFont upright = font_;
    upright.SetEscapement(0);
    canvas.Font() = upright;
    canvas.Brush().SetStyle(bsClear);
    for (const TAxisLabel& label : plan.labels)
        canvas.TextOut(label.rect.Left, label.rect.Top, label.text);
}

}  // namespace varnel
