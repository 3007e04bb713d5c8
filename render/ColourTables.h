#pragma once
// The published tables behind the colour maps (see ColourTables.cpp for their sources): red,
// green and blue from 0 to 1, entry k of an N-entry table at k / (N - 1) of the map.

#include "RenderExport.h"

namespace varnel {

struct VARNEL_RENDER_EXPORT TColourEntry {
    double red, green, blue;
};

extern const TColourEntry ViridisTable[256];
extern const TColourEntry MagmaTable[256];
extern const TColourEntry CividisTable[256];
extern const TColourEntry CoolWarmTable[33];

}  // namespace varnel
