#pragma once
// An SVG file as the tests read it, through Qt's XML reader: its shapes in document order, each
// with the style it shows (its own presentation attributes over its groups'), its points in
// absolute coordinates and its text; the groups that hold them; the reader's error if the file is
// not well-formed XML.

#include <QFile>
#include <QMap>
#include <QPointF>
#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>

#include <climits>
#include <string>
#include <vector>

namespace svg {

using Style = QMap<QString, QString>;

struct Shape {
    QString tag;    // path, rect, text, image, ...
    Style style;    // what it shows: inherited, then its own
    bool ownStyle;  // it carries presentation attributes itself
    std::vector<std::vector<QPointF>> subpaths;  // a path's data, a rect's corners
    QString text;   // a text's characters
    QMap<QString, QString> attributes;
};

struct Document {
    QString error;  // empty for well-formed XML
    std::vector<Shape> shapes;
    int groups = 0;                // below the outermost group
    int smallestGroup = INT_MAX;   // the fewest shapes a group holds
};

inline bool IsPresentation(const QString& name)
{
    return name == "fill" || name == "stroke" || name.startsWith("fill-") || name.startsWith("stroke-")
           || name == "opacity";
}

// Path data in the full grammar (absolute and relative moves, lines, horizontal and vertical
// lines, cubic curves by their ends, closes; numbers run together as the grammar allows), as
// subpaths of absolute points. problem names the first thing it does not take.
inline std::vector<std::vector<QPointF>> PathPoints(const QString& data, QString& problem)
{
    static const QRegularExpression token(R"(([MmLlHhVvCcZz])|([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?))");
    std::vector<std::vector<QPointF>> subpaths;
    std::vector<double> numbers;
    QChar command;
    QPointF at, start;
    auto run = [&]() {
        if (command.isNull())
            return;
        const bool relative = command.isLower();
        const QChar c = command.toUpper();
        std::size_t need = c == 'H' || c == 'V' ? 1 : c == 'C' ? 6 : c == 'Z' ? 0 : 2;
        if (c == 'Z') {
            at = start;
            return;
        }
        if (numbers.empty() || numbers.size() % need != 0) {
            problem = QString("command %1 with %2 numbers").arg(command).arg(numbers.size());
            return;
        }
        for (std::size_t k = 0; k < numbers.size(); k += need) {
            const QPointF from = relative ? at : QPointF();
            QPointF p;
            if (c == 'H')
                p = QPointF(numbers[k] + (relative ? at.x() : 0), at.y());
            else if (c == 'V')
                p = QPointF(at.x(), numbers[k] + (relative ? at.y() : 0));
            else if (c == 'C')
                p = from + QPointF(numbers[k + 4], numbers[k + 5]);
            else
                p = from + QPointF(numbers[k], numbers[k + 1]);
            if (c == 'M' && k == 0) {
                subpaths.emplace_back();
                start = p;
            }
            if (subpaths.empty()) {
                problem = "a line before any move";
                return;
            }
            subpaths.back().push_back(p);
            at = p;
        }
    };
    qsizetype parsed = 0;
    for (auto tokens = token.globalMatch(data); tokens.hasNext();) {
        const auto m = tokens.next();
        const QString between = data.mid(parsed, m.capturedStart() - parsed).trimmed().remove(',');
        if (!between.isEmpty())
            problem = "stray characters: " + between;
        parsed = m.capturedEnd();
        if (m.capturedLength(1)) {
            run();
            numbers.clear();
            command = m.captured(1)[0];
            if (command.toUpper() == 'Z')
                run(), command = QChar();
        } else {
            numbers.push_back(m.captured(2).toDouble());
        }
    }
    run();
    if (!data.mid(parsed).trimmed().isEmpty())
        problem = "stray characters at the end: " + data.mid(parsed);
    return subpaths;
}

inline Document Read(const QString& path)
{
    Document document;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        document.error = "cannot open " + path;
        return document;
    }
    QXmlStreamReader xml(&file);
    std::vector<Style> styles{Style()};
    std::vector<int> children;  // per open group, the shapes it holds
    int depth = 0;              // of open groups
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString tag = xml.name().toString();
            Style style = styles.back();
            bool own = false;
            QMap<QString, QString> attributes;
            for (const QXmlStreamAttribute& a : xml.attributes()) {
                attributes[a.qualifiedName().toString()] = a.value().toString();
                if (IsPresentation(a.name().toString())) {
                    style[a.name().toString()] = a.value().toString();
                    own = true;
                }
            }
            if (tag == "g") {
                if (depth > 0)
                    ++document.groups;
                ++depth;
                children.push_back(0);
                styles.push_back(style);
                continue;
            }
            if (tag == "svg" || tag == "title" || tag == "desc" || tag == "defs") {
                styles.push_back(styles.back());
                continue;
            }
            Shape shape{tag, style, own, {}, {}, attributes};
            QString problem;
            if (tag == "path")
                shape.subpaths = PathPoints(attributes.value("d"), problem);
            if (tag == "rect") {
                const double x = attributes.value("x").toDouble(), y = attributes.value("y").toDouble();
                const double w = attributes.value("width").toDouble(), h = attributes.value("height").toDouble();
                shape.subpaths = {{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}};
            }
            if (!problem.isEmpty() && document.error.isEmpty())
                document.error = "path data: " + problem;
            if (tag == "text")
                shape.text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else
                styles.push_back(style);
            if (!children.empty())
                ++children.back();
            document.shapes.push_back(shape);
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QStringLiteral("g")) {
                --depth;
                if (depth > 0)
                    document.smallestGroup = std::min(document.smallestGroup, children.back());
                children.pop_back();
            }
            styles.pop_back();
        }
    }
    if (xml.hasError())
        document.error = xml.errorString() + " at line " + QString::number(xml.lineNumber());
    return document;
}

// How many runs of shapes with one style, one after the other, the document has.
inline int StyleRuns(const Document& document)
{
    int runs = 0;
    for (std::size_t k = 0; k < document.shapes.size(); ++k)
        runs += k == 0 || document.shapes[k].style != document.shapes[k - 1].style;
    return runs;
}

}  // namespace svg
