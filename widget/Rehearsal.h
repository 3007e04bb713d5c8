#pragma once
// For the widget layer's all-or-nothing changes: a viewer's setters are pure functions of its five
// parameters, so a change that goes through on a scratch viewer standing where a real one stands
// goes through on the real one, and one that fails there can be refused before anything is stored
// or any handler runs.

#include "Viewer.h"

namespace varnel {

// Gives scratch (a viewer without handlers) exactly source's five parameters, even those whose axes
// fault (a Zoom of 0 left by a refused SetZoom): each setter stores its value before it raises.
inline void StandWhere(const TViewer& source, TViewer& scratch)
{
    const auto passOver = [](const auto& change) {
        try {
            change();
        } catch (const EMathError&) {
        }
    };
    // Zoom first: on a new viewer (Zoom 0) any other change divides by zero.
    passOver([&] { scratch.SetZoom(source.Zoom()); });
    passOver([&] { scratch.SetLongitude(source.Longitude()); });
    passOver([&] { scratch.SetLatitude(source.Latitude()); });
    passOver([&] { scratch.SetSize(source.Size()); });
    passOver([&] { scratch.SetDistance(source.Distance()); });
}

}  // namespace varnel
