#include "ViewState.h"

#include "Rehearsal.h"
#include "Varnel.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace varnel {

namespace {

constexpr std::string_view Header = "varnel-view ";
constexpr std::array<const char*, 5> ViewerNames = {"longitude", "latitude", "size", "distance", "zoom"};
constexpr int HexDigits = 20;

// The text holds an Extended's representation (Math::Bits), the same on every platform.
using Bits = ExtendedBits;
Bits BitsOf(Extended x) { return Math::Bits(x); }
Extended FromBits(Bits b) { return Math::FromBits(b); }

void AppendHex(std::string& out, std::uint64_t value, int digits)
{
    static constexpr char Digit[] = "0123456789abcdef";
    for (int k = digits - 1; k >= 0; --k)
        out += Digit[(value >> (4 * k)) & 0xF];
}

std::string Quoted(std::string_view s)
{
    if (s.size() > 40)
        return "\"" + std::string(s.substr(0, 40)) + "...\"";
    return "\"" + std::string(s) + "\"";
}

[[noreturn]] void Refuse(int line, const std::string& why)
{
    throw std::invalid_argument("View state, line " + std::to_string(line) + ": " + why);
}

// The text cut into lines, each without its end; reports where it is.
class Lines {
public:
    explicit Lines(std::string_view text) : rest_(text) {}
    int Number() const { return number_; }
    bool AtEnd() const { return rest_.empty(); }
    std::string_view Next()
    {
        ++number_;
        if (rest_.empty())
            Refuse(number_, "the text ends here; it is truncated");
        const std::size_t end = rest_.find('\n');
        std::string_view line = rest_.substr(0, end);
        rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    }

private:
    std::string_view rest_;
    int number_ = 0;
};

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One value: exactly 20 hexadecimal digits, a finite real in an encoding the x87 computes with.
Extended ParseValue(std::string_view digits, int line, const char* name)
{
    if (digits.size() != HexDigits)
        Refuse(line, std::string(name) + " needs " + std::to_string(HexDigits) + " hexadecimal digits, not "
                         + Quoted(digits));
    std::uint64_t high = 0, low = 0;
    for (int k = 0; k < HexDigits; ++k) {
        const int v = HexValue(digits[std::size_t(k)]);
        if (v < 0)
            Refuse(line, std::string(name) + " has a character that is not a hexadecimal digit: " + Quoted(digits));
        if (k < 4)
            high = high << 4 | std::uint64_t(v);
        else
            low = low << 4 | std::uint64_t(v);
    }
    const Bits b{low, std::uint16_t(high)};
    const unsigned exponent = b.signExponent & 0x7FFF;
    const bool integerBit = (b.significand >> 63) != 0;
    if (exponent == 0x7FFF)
        Refuse(line, std::string(name) + " is " + ((b.significand << 1) == 0 && integerBit ? "infinite" : "not a number"));
    // Unnormals and pseudo-denormals: encodings no arithmetic produces, which the x87 rejects or
    // reads differently.
    if ((exponent != 0) != integerBit)
        Refuse(line, std::string(name) + " is not a canonical extended real: " + Quoted(digits));
    return FromBits(b);
}

std::string_view ValueAfter(std::string_view line, std::string_view name, int number)
{
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ' ')
        Refuse(number, "expected \"" + std::string(name) + " <value>\", found " + Quoted(line));
    return line.substr(name.size() + 1);
}

enum class Faults { Raise, PassOver };

// Runs change; with PassOver whatever it raises is dropped (a setter stores its value before its
// axes or its handlers can fail, so the value is in place all the same). False once a handler
// destroyed the object alive watches: nothing may touch it then.
template <class Change>
bool Step(const TAliveGuard& alive, Faults faults, const Change& change)
{
    if (faults == Faults::Raise) {
        change();
    } else {
        try {
            change();
        } catch (...) {
        }
    }
    return alive.Alive();
}

// The focal factor's magnitude |cot Zoom| as the axes compute it; infinite where they would divide
// by zero.
Extended FocalFactor(Extended zoom)
{
    const Extended sine = Math::Sin(zoom);
    return sine == 0 ? std::numeric_limits<Extended>::infinity() : Math::Abs(Math::Cos(zoom) / sine);
}

// Takes viewer from its present parameters to state's through the setters, in an order whose
// intermediate axes are no larger than those of one end or the other: first whichever of Zoom and
// Size lowers the magnification (Zoom first, which also ends a Zoom of 0), then the angles, then
// whichever raises it; Distance, which the axes do not use, last. False where a handler destroyed
// the viewer.
bool TransferViewer(const ViewState& state, TViewer& viewer, const TAliveGuard& alive, Faults faults)
{
    const bool zoomRaises = FocalFactor(state.zoom) > FocalFactor(viewer.Zoom());
    const bool sizeRaises = Math::Abs(state.size) > Math::Abs(viewer.Size());
    return (zoomRaises || Step(alive, faults, [&] { viewer.SetZoom(state.zoom); }))
        && (sizeRaises || Step(alive, faults, [&] { viewer.SetSize(state.size); }))
        && Step(alive, faults, [&] { viewer.SetLongitude(state.longitude); })
        && Step(alive, faults, [&] { viewer.SetLatitude(state.latitude); })
        && (!sizeRaises || Step(alive, faults, [&] { viewer.SetSize(state.size); }))
        && (!zoomRaises || Step(alive, faults, [&] { viewer.SetZoom(state.zoom); }))
        && Step(alive, faults, [&] { viewer.SetDistance(state.distance); })
        && Step(alive, faults, [&] { viewer.UpdateAxes(); });
}

// The viewer, then the window in one change.
void Transfer(const ViewState& state, TVarnel& v, const TAliveGuard& alive, Faults faults)
{
    TransferViewer(state, v.Viewer(), alive, faults)
        && Step(alive, faults, [&] { v.SetWindow(state.minX, state.maxX, state.minY, state.maxY); })
        && Step(alive, faults, [&] { v.UpdateScale(); });
}

}  // namespace

ViewState ViewState::Of(const TVarnel& control)
{
    const TViewer& v = control.Viewer();
    ViewState s;
    s.longitude = v.Longitude();
    s.latitude = v.Latitude();
    s.size = v.Size();
    s.distance = v.Distance();
    s.zoom = v.Zoom();
    s.minX = control.MinX();
    s.maxX = control.MaxX();
    s.minY = control.MinY();
    s.maxY = control.MaxY();
    return s;
}

std::string ViewState::ToText() const
{
    auto hex = [](std::string& out, Extended x) {
        const Bits b = BitsOf(x);
        AppendHex(out, b.signExponent, 4);
        AppendHex(out, b.significand, 16);
    };
    std::string out = std::string(Header) + std::to_string(Version) + "\n";
    const std::array<Extended, 5> values = {longitude, latitude, size, distance, zoom};
    for (std::size_t k = 0; k < values.size(); ++k) {
        out += ViewerNames[k];
        out += ' ';
        hex(out, values[k]);
        out += '\n';
    }
    out += "window";
    for (Extended x : {minX, maxX, minY, maxY}) {
        out += ' ';
        hex(out, x);
    }
    out += '\n';
    return out;
}

ViewState ViewState::Parse(std::string_view text)
{
    Lines lines(text);
    {
        const std::string_view first = lines.Next();
        if (first.substr(0, Header.size()) != Header)
            Refuse(1, "not a view state: it must start with \"varnel-view 1\", not " + Quoted(first));
        const std::string_view version = first.substr(Header.size());
        int number = 0;
        bool digits = !version.empty() && version.size() <= 9 && version[0] != '0';
        for (char c : version) {
            digits = digits && c >= '0' && c <= '9';
            number = digits ? number * 10 + (c - '0') : number;
        }
        if (!digits)
            Refuse(1, "the version must be a whole number, not " + Quoted(version));
        if (number > Version)
            Refuse(1, "the text is of version " + std::to_string(number) + "; this program reads version "
                          + std::to_string(Version));
        if (number != Version)
            Refuse(1, "unknown version " + std::to_string(number));
    }
    ViewState s;
    Extended* const viewer[] = {&s.longitude, &s.latitude, &s.size, &s.distance, &s.zoom};
    for (std::size_t k = 0; k < ViewerNames.size(); ++k) {
        const std::string_view line = lines.Next();
        *viewer[k] = ParseValue(ValueAfter(line, ViewerNames[k], lines.Number()), lines.Number(), ViewerNames[k]);
    }
    {
        const std::string_view line = lines.Next();
        std::string_view rest = ValueAfter(line, "window", lines.Number());
        Extended* const window[] = {&s.minX, &s.maxX, &s.minY, &s.maxY};
        static constexpr const char* Names[] = {"minX", "maxX", "minY", "maxY"};
        for (int k = 0; k < 4; ++k) {
            const std::size_t space = rest.find(' ');
            if ((space == std::string_view::npos) != (k == 3))
                Refuse(lines.Number(), "the window needs four values separated by single spaces");
            *window[k] = ParseValue(rest.substr(0, space), lines.Number(), Names[k]);
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        }
        if (!(s.minX < s.maxX))
            Refuse(lines.Number(), "MinX should be smaller than MaxX");
        if (!(s.minY < s.maxY))
            Refuse(lines.Number(), "MinY should be smaller than MaxY");
    }
    if (!lines.AtEnd()) {
        const std::string_view extra = lines.Next();
        Refuse(lines.Number(), "unexpected text after the window: " + Quoted(extra));
    }
    return s;
}

void ViewState::ApplyTo(TVarnel& control) const
{
    if (!(minX < maxX) || !(minY < maxY))
        throw std::invalid_argument("View state: the window is empty or inverted");
    // Rehearsed first, so that a state the control cannot take reaches neither it nor its handlers:
    // the viewer's part on a scratch viewer standing where control's stands, the window's scale at
    // control's present size (its canvas's pixels: device pixels in HighResolution).
    try {
        TViewer scratch;
        StandWhere(control.Viewer(), scratch);
        const TAliveGuard alive(scratch);
        TransferViewer(*this, scratch, alive, Faults::Raise);
        static_cast<void>(control.ScaleFor(minX, maxX, minY, maxY));
    } catch (const std::exception& error) {
        throw std::invalid_argument(std::string("View state cannot be applied: ") + error.what());
    }
    const ViewState before = Of(control);
    const TAliveGuard alive(control);
    try {
        Transfer(*this, control, alive, Faults::Raise);
    } catch (...) {
        // A handler failed (or changed the control under the transfer): what was stored goes back,
        // its handlers seeing that too, and the error goes on.
        if (alive)
            Transfer(before, control, alive, Faults::PassOver);
        throw;
    }
}

bool ViewState::operator==(const ViewState& other) const
{
    const Extended a[] = {longitude, latitude, size, distance, zoom, minX, maxX, minY, maxY};
    const Extended b[] = {other.longitude, other.latitude, other.size, other.distance, other.zoom,
                          other.minX, other.maxX, other.minY, other.maxY};
    for (std::size_t k = 0; k < std::size(a); ++k) {
        const Bits x = BitsOf(a[k]), y = BitsOf(b[k]);
        if (x.signExponent != y.signExponent || x.significand != y.significand)
            return false;
    }
    return true;
}

}  // namespace varnel
