/*
 * Maps a number to a packed colour without keeping state: the input is brought into range, then
 * becomes either three equal channels or a linear blend of two neighbouring table rows.
 */
#include "ColourMap.h"

#include <algorithm>
#include <cmath>

namespace varnel {

TColor MapColour(TColourMap map, double value)
{
    // NaN needs its own test: clamp would pass it through, and converting it to int below is
    // undefined.
    const double t = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    auto pack = [](double r, double g, double b) {
        auto channel = [](double c) { return TColor(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
        return channel(r) << 16 | channel(g) << 8 | channel(b);
    };
    if (map == TColourMap::Grey)
        return pack(t, t, t);
    // Nine stops of a blue-green-yellow ramp whose lightness rises evenly.
    static constexpr double stops[9][3] = {
        {0.267, 0.005, 0.329}, {0.283, 0.141, 0.458}, {0.254, 0.265, 0.530}, {0.207, 0.372, 0.553},
        {0.164, 0.471, 0.558}, {0.128, 0.567, 0.551}, {0.135, 0.659, 0.518}, {0.478, 0.821, 0.318},
        {0.993, 0.906, 0.144},
    };
    const double position = t * 8;
    // At t = 1 position is 8; capping k at 7 keeps k + 1 inside the table, and f = 1 yields the
    // last stop.
    const int k = std::min(int(position), 7);
    const double f = position - k;
    const double* a = stops[k];
    const double* b = stops[k + 1];
    return pack(a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f);
}

}  // namespace varnel
