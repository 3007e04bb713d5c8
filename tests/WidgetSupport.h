#pragma once
// What the widget suites share: a scene that outlines the whole control and counts its calls.

#include "Canvas.h"
#include "Varnel.h"
#include "VarnelWidget.h"

#include <QCoreApplication>

#include <stdexcept>
#include <vector>

using namespace varnel;

// Outlines the control in red and draws a white line along X (it turns with the view); records the size
// it drew at. Throws after its first line when told to.
struct OutlineScene {
    std::vector<QSize> sizes;
    bool fail = false;
    void operator()(TVarnel& v)
    {
        sizes.push_back({v.Width(), v.Height()});
        v.Clear();
        v.Canvas().Pen().SetColor(clRed);
        v.Canvas().Rectangle(0, 0, v.Width(), v.Height());
        if (fail)
            throw std::runtime_error("The scene failed on purpose");
        v.Pen().SetColor(clWhite);
        v.MoveTo3D(Point3D(0, 0, 0));
        v.LineTo3D(Point3D(60, 0, 0));
    }
};

inline VarnelWidget::Scene SceneOf(OutlineScene& scene)
{
    return [&scene](TVarnel& v) { scene(v); };
}

// Lets the queued drawings run.
inline void Settle()
{
    for (int k = 0; k < 3; ++k)
        QCoreApplication::processEvents();
}
