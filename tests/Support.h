#pragma once
// Helpers the suites share: a presenter that records message boxes, a recording of canvas calls,
// and a parent container for controls under test.

#include "Application.h"
#include "Canvas.h"
#include "Presenter.h"
#include "UVarnel.h"
#include "WinControl.h"

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace varnel;

// Installs itself as the application's presenter for its lifetime.
class RecordedBoxes {
public:
    struct Box {
        std::string kind;  // "message" or "error"
        std::string title;
        std::string text;
    };

    RecordedBoxes() : previous_(Application()->SetPresenter(std::make_unique<Recorder>(boxes_))) {}
    ~RecordedBoxes() { Application()->SetPresenter(std::move(previous_)); }

    const std::vector<Box>& Boxes() const { return boxes_; }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const Box& box : boxes_)
            texts.push_back(box.text);
        return texts;
    }

private:
    class Recorder final : public TPresenter {
    public:
        explicit Recorder(std::vector<Box>& boxes) : boxes_(boxes) {}
        void ShowMessage(const std::string& title, const std::string& text) override
        {
            boxes_.push_back({"message", title, text});
        }
        void ShowError(const std::string& caption, const std::string& text) override
        {
            boxes_.push_back({"error", caption, text});
        }

    private:
        std::vector<Box>& boxes_;
    };

    std::vector<Box> boxes_;
    std::unique_ptr<TPresenter> previous_;
};

// Every canvas call, in order, with the attributes it was drawn with.
class CanvasRecording final : public TCanvasObserver {
public:
    enum Kind { Move, Line, Polygon, Text, Rectangle };
    struct Call {
        Kind kind;
        std::vector<TPoint> points;  // Move: the point; Line: from, to; Polygon: its points; Text: top-left
        TPen pen;
        TBrush brush;
        TFont font;
        std::string text;
    };

    explicit CanvasRecording(TCanvas& canvas) : canvas_(canvas) { canvas_.SetObserver(this); }
    ~CanvasRecording() override { canvas_.SetObserver(nullptr); }

    const std::vector<Call>& Calls() const { return calls_; }
    void Forget() { calls_.clear(); }

    void MovedTo(TPoint p) override { calls_.push_back({Move, {p}, {}, {}, {}, {}}); }
    void LineDrawn(TPoint from, TPoint to, const TPen& pen) override
    {
        calls_.push_back({Line, {from, to}, pen, {}, {}, {}});
    }
    void PolygonDrawn(std::span<const TPoint> points, const TPen& pen, const TBrush& brush) override
    {
        calls_.push_back({Polygon, {points.begin(), points.end()}, pen, brush, {}, {}});
    }
    void TextDrawn(TPoint at, std::string_view text, const TFont& font, const TBrush& brush) override
    {
        calls_.push_back({Text, {at}, {}, brush, font, std::string(text)});
    }
    void RectangleDrawn(TRect r, const TPen& pen, const TBrush& brush) override
    {
        calls_.push_back({Rectangle, {{r.Left, r.Top}, {r.Right, r.Bottom}}, pen, brush, {}, {}});
    }

private:
    TCanvas& canvas_;
    std::vector<Call> calls_;
};

// Pixels that are not fully transparent.
inline int InkedPixels(const QImage& image)
{
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) != 0;
    return inked;
}

// Lets queued work run, as returning to the event loop would.
inline void ProcessEvents() { QCoreApplication::processEvents(); }

// A control inside a parent container (never shown), as every drawing control lives; the
// control sits at the parent's origin and the parent is a margin larger, even for sizes near
// the int range.
struct PlacedView {
    TWinControl parent;
    TVarnel view;
    explicit PlacedView(int width = 200, int height = 200)
    {
        parent.SetBounds(0, 0, std::min(width, INT_MAX - 20) + 20, std::min(height, INT_MAX - 20) + 20);
        view.SetParent(&parent);
        view.SetBounds(0, 0, width, height);
    }
};

// A view of a test scene: the viewer's angles, its distance and zoom, and the window
// -window..window both ways.
struct SceneView {
    std::string name;
    Extended longitude, latitude, distance, zoom, window;
};

// The control set to view, drawing in a white pen.
inline void ApplyView(TVarnel& v, const SceneView& view)
{
    v.Viewer().SetZoom(view.zoom);
    v.Viewer().SetLongitude(view.longitude);
    v.Viewer().SetLatitude(view.latitude);
    v.Viewer().SetDistance(view.distance);
    v.SetWindow(-view.window, view.window, -view.window, view.window);
    v.Pen().SetColor(clWhite);
}

// The graph page's control and view: 383 x 378, longitude 21, latitude 18, window -5..5, white pen.
inline std::unique_ptr<PlacedView> GraphView()
{
    auto placed = std::make_unique<PlacedView>(383, 378);
    TVarnel& v = placed->view;
    v.Viewer().SetLongitude(21);
    v.Viewer().SetLatitude(18);
    v.SetWindow(-5, 5, -5, 5);
    v.Pen().SetColor(clWhite);
    return placed;
}
