#include "QtBridge.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QString>

#include <cmath>

namespace varnel {

namespace {

bool FaceInstalled(const QString& family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

}  // namespace

QFont ToQFont(const TFont& font)
{
    QFont result;
    const QString face = QString::fromStdString(font.Name());
    if (!face.isEmpty() && FaceInstalled(face)) {
        result.setFamily(face);
    } else {
        result.setStyleHint(QFont::SansSerif);
        result.setFamily(QStringLiteral("Sans Serif"));
    }

    // Qt ignores pixel sizes beyond 65535 and quietly draws at its default size instead; larger
    // heights are drawn at that limit, where the glyphs already dwarf any control.
    constexpr qreal largest = 65535;
    if (font.Height() < 0) {
        result.setPixelSize(int(qMin(-qreal(font.Height()), largest)));
    } else if (font.Height() > 0) {
        // A cell height: scale the em so that ascent plus descent comes out at the height.
        result.setPixelSize(100);
        const qreal cell = QFontMetricsF(result).height();
        result.setPixelSize(int(qBound(qreal(1), std::round(100.0 * font.Height() / cell), largest)));
    }
    result.setBold(font.Style() & fsBold);
    result.setItalic(font.Style() & fsItalic);
    result.setUnderline(font.Style() & fsUnderline);
    result.setStrikeOut(font.Style() & fsStrikeOut);
    return result;
}

}  // namespace varnel
