/*
 * Turns a value into a colour packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to
 * 7. MapColour limits the value and picks the map, Interpolate blends two neighbouring table
 * entries, and Pack rounds the channels.
 */
#include "ColourMap.h"

#include "ColourTables.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>

namespace varnel {

namespace {

TColor Pack(double r, double g, double b)
{
    auto channel = [](double c) { return TColor(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

TColor Interpolate(std::span<const TColourEntry> table, double t)
{
    // t must lie in 0 to 1. With 33 entries, t = 0.51 gives position 16.32: entry 16 plus 0.32 of
    // the way to entry 17.
    const double position = t * double(table.size() - 1);
    const std::size_t k = std::size_t(position);
    const TColourEntry& a = table[k];
    // At t = 1 there is no next entry to read.
    if (k + 1 == table.size())
        return Pack(a.red, a.green, a.blue);
    const TColourEntry& b = table[k + 1];
    const double f = position - double(k);  // 0 at an entry, which then comes out as written
    return Pack(a.red + (b.red - a.red) * f, a.green + (b.green - a.green) * f, a.blue + (b.blue - a.blue) * f);
}

}  // namespace

TColor MapColour(TColourMap map, double value)
{
    // clamp would let a NaN through, and it cannot be converted to an index.
    const double t = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    switch (map) {
    case TColourMap::Viridis: return Interpolate(varnel::ViridisTable, t);
    case TColourMap::Grey: return Pack(t, t, t);
    case TColourMap::Cividis: return Interpolate(varnel::CividisTable, t);
    case TColourMap::Magma: return Interpolate(varnel::MagmaTable, t);
    case TColourMap::CoolWarm: return Interpolate(varnel::CoolWarmTable, t);
    }
    throw std::invalid_argument("Unknown colour map " + std::to_string(int(map)));
}

}  // namespace varnel
