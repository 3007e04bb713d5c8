#pragma once
// Helpers for tests that compare pictures: the demo's scenes on controls placed as the demo
// places them, digests of a layer's bytes, and the "within one pixel" comparison of line pictures.

#include "Scenes.h"
#include "Support.h"

#include <QCryptographicHash>
#include <QImage>

#include <array>
#include <functional>
#include <memory>
#include <string>

using namespace varnel;

namespace pictures {

using ::GraphView;

// A filled triangle, a dashed line two pixels wide and an outline: everything but text.
inline void DrawShapes(TVarnel& v)
{
    v.SetPen(TPen());
    v.Clear();
    v.Brush().SetStyle(bsSolid);
    v.Brush().SetColor(TColor(0x00FFFF));
    const std::array<TPoint3D, 3> triangle{Point3D(0, 0, 0), Point3D(0, 80, 0), Point3D(0, 0, 60)};
    v.Polygon3D(triangle);
    v.Pen().SetStyle(psDash);
    v.Pen().SetWidth(2);
    v.MoveTo3D(Point3D(-50, -50, -50));
    v.LineTo3D(Point3D(50, 60, 70));
}

inline std::string Digest(const QImage& image)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    return hash.result().toHex().toStdString();
}

// Whether every pixel that is inked (alpha above a half) in one picture has an inked pixel at
// most one pixel away (in x and in y) in the other, both ways; the first stray pixel otherwise.
// A smooth second picture (a renderer's antialiased lines) counts any ink there as near.
inline std::string LinesWithinOnePixel(const QImage& a, const QImage& b, bool smoothB = false)
{
    if (a.size() != b.size())
        return "sizes differ";
    auto inkedAbove = [](const QImage& image, int x, int y, int alpha) {
        return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qAlpha(image.pixel(x, y)) > alpha;
    };
    auto inked = [&](const QImage& image, int x, int y) { return inkedAbove(image, x, y, 127); };
    auto near = [&](const QImage& image, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (inkedAbove(image, x + dx, y + dy, &image == &b && smoothB ? 0 : 127))
                    return true;
        return false;
    };
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (inked(a, x, y) && !near(b, x, y))
                return "first picture's pixel " + std::to_string(x) + ", " + std::to_string(y) + " is far from the second's";
            if (inked(b, x, y) && !near(a, x, y))
                return "second picture's pixel " + std::to_string(x) + ", " + std::to_string(y) + " is far from the first's";
        }
    return {};
}

}  // namespace pictures
