/*
 * Builds the demo window in code and keeps its sliders, viewers and pictures in step. The
 * constructor makes the fixed components, then FormCreate adds what depends on them: the four
 * views, navigation, menus and the grid. A slider's handler carries its position to a viewer and
 * redraws; a navigation step carries the viewer's angles back to the sliders. The window's own
 * events end in RedrawAll, which chooses the pictures by the active page.
 */
#include "UDemo.h"

#include "Application.h"
#include "Exceptions.h"

#include <string>

using namespace varnel;

namespace {

// In the order SetBounds takes them: the last two are a size, not the right and bottom edges.
struct Bounds {
    int left, top, width, height;
};

// Returns the control under its own type, so that a call can be nested in FramedPanel,
// CaptionPanel or Slider and its result assigned to the form's field.
template <class Control>
Control* Place(Control* control, TWinControl* parent, std::string name, Bounds b, TAlign align = alNone)
{
    control->SetName(std::move(name));
    control->SetParent(parent);
    control->SetBounds(b.left, b.top, b.width, b.height);
    control->SetAlign(align);
    return control;
}

TPanel* FramedPanel(TPanel* panel)
{
    panel->SetBevelInner(bvLowered);
    panel->SetBorderWidth(1);
    return panel;
}

TPanel* CaptionPanel(TPanel* panel, std::string caption)
{
    panel->SetCaption(std::move(caption));
    return panel;
}

TTrackBar* Slider(TTrackBar* bar, TTrackBarOrientation orientation, std::string hint, TNotifyEvent onChange)
{
    // One range serves both angles: longitude needs all of -180..180, latitude only -90..90 of it.
    bar->SetMin(-180);
    bar->SetMax(180);
    bar->SetPosition(0);
    bar->SetFrequency(1);
    bar->SetTickMarks(tmBoth);
    bar->SetTickStyle(tsNone);
    bar->SetLineSize(1);
    bar->SetPageSize(2);
    bar->SetOrientation(orientation);
    bar->SetHint(std::move(hint));
    bar->SetShowHint(true);
    // Attached after the other settings, so that none of them can reach a handler whose view does
    // not exist yet.
    bar->SetOnChange(std::move(onChange));
    return bar;
}

}  // namespace

TF3D_Demo::TF3D_Demo(TComponent* owner) : TForm(owner)
{
    // The returned closure holds its own copies of this and method, so it outlives this local
    // helper; it must not be called once the form is gone.
    auto handler = [this](void (TF3D_Demo::*method)(TObject*)) {
        return [this, method](TObject* sender) { (this->*method)(sender); };
    };

    SetName("F3D_Demo");
    SetCaption("TVarnel Demo");
    SetFont(TFont());  // MS Sans Serif, height -11, window text
    SetBounds(41, 8, 493, 435);
    // The client width of 493 is the page control's 420 plus Panel1's 73.
    SetClientSize(493, 435);

    PageControl1 = Place(new TPageControl(this), this, "PageControl1", {0, 0, 420, 435}, alClient);
    PageControl1->SetOnChange(handler(&TF3D_Demo::PageControl1Change));

    TabSheet1 = new TTabSheet(this);
    TabSheet1->SetName("TabSheet1");
    TabSheet1->SetPageControl(PageControl1);
    TabSheet1->SetCaption("&Projection Demo");

    Panelyz = FramedPanel(Place(new TPanel(this), TabSheet1, "Panelyz", {2, 2, 200, 200}));
    Panel3 = CaptionPanel(Place(new TPanel(this), Panelyz, "Panel3", {3, 3, 194, 21}, alTop), "yz projection");
    Panelxy = FramedPanel(Place(new TPanel(this), TabSheet1, "Panelxy", {2, 205, 200, 200}));
    Panel5 = CaptionPanel(Place(new TPanel(this), Panelxy, "Panel5", {3, 3, 194, 21}, alTop), "xy projection");
    Panelzx = FramedPanel(Place(new TPanel(this), TabSheet1, "Panelzx", {205, 2, 200, 200}));
    Panel7 = CaptionPanel(Place(new TPanel(this), Panelzx, "Panel7", {3, 3, 194, 21}, alTop), "zx projection");
    Panel3DView = FramedPanel(Place(new TPanel(this), TabSheet1, "Panel3DView", {205, 205, 200, 200}));
    Panel10 = CaptionPanel(Place(new TPanel(this), Panel3DView, "Panel10", {3, 3, 194, 21}, alTop), "3D View");
    Panel21 = Place(new TPanel(this), Panel3DView, "Panel21", {3, 174, 194, 23}, alBottom);
    TrackBar1 = Slider(Place(new TTrackBar(this), Panel21, "TrackBar1", {4, 2, 173, 17}), trHorizontal,
                       "Adjust Longitude", handler(&TF3D_Demo::TrackBar1Change));
    Panel22 = Place(new TPanel(this), Panel3DView, "Panel22", {174, 24, 23, 150}, alRight);
    TrackBar2 = Slider(Place(new TTrackBar(this), Panel22, "TrackBar2", {2, 4, 17, 143}), trVertical,
                       "Adjust Latitude", handler(&TF3D_Demo::TrackBar2Change));

    TabSheet2 = new TTabSheet(this);
    TabSheet2->SetName("TabSheet2");
    TabSheet2->SetPageControl(PageControl1);
    TabSheet2->SetCaption("&Graph Demo");

    Panel6 = FramedPanel(Place(new TPanel(this), TabSheet2, "Panel6", {0, 0, 412, 407}, alClient));
    Panel6->SetColor(clBlue);
    // Made here and not in FormCreate, so the graph's control exists even when FormCreate fails;
    // DrawGraph then lacks only the grid.
    Varnel1 = Place(new TVarnel(this), Panel6, "Varnel1", {3, 3, 383, 378}, alClient);
    {
        TViewer& viewer = Varnel1->Viewer();
        viewer.SetLongitude(21);
        viewer.SetLatitude(18);
        viewer.SetSize(1);
        // From 1e20 away the projection is practically parallel. The zoom is the reciprocal of the
        // distance, so their product stays about 1; change one and the other must follow.
        viewer.SetDistance(1e20);
        viewer.SetZoom(1 / Extended(1e20));  // the literal 1e-20L
        Varnel1->SetFont(TFont());
        Varnel1->Brush().SetColor(clBlack);
        Varnel1->Pen().SetColor(clWhite);
        // The grid's corners lie at (3, 3) in X and Y, about 4.24 from the origin, so a window
        // reaching 5 each way leaves room to turn the mesh.
        Varnel1->SetMinX(-5);
        Varnel1->SetMaxX(5);
        Varnel1->SetMinY(-5);
        Varnel1->SetMaxY(5);
    }
    Panel2 = Place(new TPanel(this), Panel6, "Panel2", {386, 3, 23, 378}, alRight);
    TrackBar3 = Slider(Place(new TTrackBar(this), Panel2, "TrackBar3", {2, 4, 17, 371}), trVertical,
                       "Adjust Latitude", handler(&TF3D_Demo::TrackBar3Change));
    Panel4 = Place(new TPanel(this), Panel6, "Panel4", {3, 381, 406, 23}, alBottom);
    TrackBar4 = Slider(Place(new TTrackBar(this), Panel4, "TrackBar4", {4, 2, 387, 17}), trHorizontal,
                       "Adjust Longitude", handler(&TF3D_Demo::TrackBar4Change));

    Panel1 = Place(new TPanel(this), this, "Panel1", {420, 0, 73, 435}, alRight);
    Panel8 = Place(new TPanel(this), Panel1, "Panel8", {1, 395, 71, 39}, alBottom);
    Panel8->SetBevelOuter(bvNone);
    BitBtn2 = Place(new TBitBtn(this), Panel8, "BitBtn2", {4, 8, 61, 25});
    BitBtn2->SetKind(bkClose);

    PageControl1->SetActivePage(TabSheet1);

    SetOnActivate(handler(&TF3D_Demo::FormActivate));
    SetOnCreate(handler(&TF3D_Demo::FormCreate));
    SetOnPaint(handler(&TF3D_Demo::FormPaint));
    SetOnResize(handler(&TF3D_Demo::FormResize));
    SetOnShow(handler(&TF3D_Demo::FormShow));
    // Must stay last: it runs FormCreate, which needs the handler set above as well as the panels,
    // the sliders and Varnel1.
    DoCreate();
}

// The order matters: navigation and menus take references to views, so the views come first, and
// the sliders then read the viewers' angles. A failure part-way leaves null views or an empty
// Grid, which View, DrawGraph and RedrawAll check for.
void TF3D_Demo::FormCreate(TObject*)
{
    struct ViewSetting {
        TPanel* parent;
        Extended latitude, longitude;
    };
    // Latitude stands before longitude in each row: {Panelzx, 0, 90} is latitude 0, longitude 90.
    const std::array<ViewSetting, 4> settings = {
        ViewSetting{Panelyz, 0, 0}, ViewSetting{Panelxy, 90, 0}, ViewSetting{Panelzx, 0, 90},
        ViewSetting{Panel3DView, 30, 30}};
    for (int k = 1; k <= 4; ++k) {
        // Views counts from 1 and settings from 0: k = 4 takes settings[3], the 3D view at 30 and
        // 30.
        const ViewSetting& s = settings[size_t(k - 1)];
        auto* view = new TVarnel(this);
        view->SetName("Views" + std::to_string(k));
        view->SetParent(s.parent);
        view->SetAlign(alClient);
        view->Viewer().SetLatitude(s.latitude);
        view->Viewer().SetLongitude(s.longitude);
        // Stored only once it is fully set up, so a failure above leaves this entry null.
        Views[size_t(k)] = view;
    }

    auto handler = [this](void (TF3D_Demo::*method)(TObject*)) {
        return [this, method](TObject* sender) { (this->*method)(sender); };
    };
    // Only the fourth view turns; the other three keep the fixed angles that make them
    // projections.
    Navigation3D = std::make_unique<TNavigation>(*Views[4]);
    Navigation3D->SetOnChange(handler(&TF3D_Demo::View3DNavigate));
    NavigationGraph = std::make_unique<TNavigation>(*Varnel1);
    NavigationGraph->SetOnChange(handler(&TF3D_Demo::GraphNavigate));
    // k is captured by value because the menu calls back long after the loop has ended, and
    // View(k) looks the view up at that time.
    for (int k = 1; k <= 4; ++k)
        PictureMenus.push_back(std::make_unique<TPictureMenu>(*Views[size_t(k)], [this, k] { DrawProjectionDemo(View(k)); }));
    PictureMenus.push_back(std::make_unique<TPictureMenu>(*Varnel1, [this] { DrawGraph(*Varnel1); }));

    // The pairs are not in the same order: sliders 1 and 2 hold longitude and latitude, 3 and 4
    // latitude and longitude. They start at 30, 30, 18 and 21.
    TrackBar1->SetPosition(Math::Trunc(Views[4]->Viewer().Longitude()));
    TrackBar2->SetPosition(Math::Trunc(Views[4]->Viewer().Latitude()));
    TrackBar3->SetPosition(Math::Trunc(Varnel1->Viewer().Latitude()));
    TrackBar4->SetPosition(Math::Trunc(Varnel1->Viewer().Longitude()));

    Grid.emplace();
}

void TF3D_Demo::TrackBar1Change(TObject*)
{
    View(4).Viewer().SetLongitude(TrackBar1->Position());
    DrawProjectionDemo(View(4));
}

void TF3D_Demo::TrackBar2Change(TObject*)
{
    View(4).Viewer().SetLatitude(TrackBar2->Position());
    DrawProjectionDemo(View(4));
}

void TF3D_Demo::TrackBar3Change(TObject*)
{
    Varnel1->Viewer().SetLatitude(TrackBar3->Position());
    DrawGraph(*Varnel1);
}

void TF3D_Demo::TrackBar4Change(TObject*)
{
    Varnel1->Viewer().SetLongitude(TrackBar4->Position());
    DrawGraph(*Varnel1);
}

// The sliders show whole degrees, so a longitude of 30.7 stands at 30 while the viewer keeps its
// fraction. That relies on SetPosition firing nothing: TrackBar1Change would write the 30 back.
void TF3D_Demo::View3DNavigate(TObject*)
{
    // Longitude stays in -180..180 and latitude in -90..90: both within the sliders' range.
    TrackBar1->SetPosition(Math::Trunc(View(4).Viewer().Longitude()));
    TrackBar2->SetPosition(Math::Trunc(View(4).Viewer().Latitude()));
    DrawProjectionDemo(View(4));
}

void TF3D_Demo::GraphNavigate(TObject*)
{
    TrackBar3->SetPosition(Math::Trunc(Varnel1->Viewer().Latitude()));
    TrackBar4->SetPosition(Math::Trunc(Varnel1->Viewer().Longitude()));
    DrawGraph(*Varnel1);
}

void TF3D_Demo::FormPaint(TObject*)
{
    // Drawing here would dirty the views inside the paint pass; one redraw after it is enough.
    if (redrawQueued_)
        return;
    redrawQueued_ = true;
    QueueCall([this] {
        // Cleared before drawing, so that an exception from RedrawAll cannot leave the flag set
        // and block every later request.
        redrawQueued_ = false;
        RedrawAll();
    });
}

void TF3D_Demo::FormShow(TObject*) { RedrawAll(); }
void TF3D_Demo::FormActivate(TObject*) { RedrawAll(); }
void TF3D_Demo::FormResize(TObject*) { RedrawAll(); }
void TF3D_Demo::PageControl1Change(TObject*) { RedrawAll(); }

TVarnel& TF3D_Demo::View(int k) const
{
    // The range is tested first, so k = 5 throws before the five-element array is indexed.
    if (k < 1 || k > 4 || !Views[size_t(k)])
        throw EInvalidOperation("View " + std::to_string(k) + " was not created");
    return *Views[size_t(k)];
}

// The :: is needed: the member hides the function of the same name, and without it this would call
// itself without end.
void TF3D_Demo::DrawProjectionDemo(TVarnel& Target) { ::DrawProjectionDemo(Target); }

void TF3D_Demo::DrawGraph(TVarnel& Target)
{
    if (!Grid)
        throw EInvalidOperation("The surface grid is not filled");
    ::DrawGraph(Target, *Grid);
}

void TF3D_Demo::RedrawAll()
{
    // What a failed FormCreate left unmade is skipped: its error was shown once, and raising it
    // again at every activation would bring the box back each time it closes.
    const TTabSheet* page = PageControl1->ActivePage();
    // Each view is tested by itself, so those made before a failure are still drawn.
    if (page == TabSheet1) {
        for (int k = 1; k <= 4; ++k)
            if (Views[size_t(k)])
                DrawProjectionDemo(*Views[size_t(k)]);
    } else if (page == TabSheet2 && Grid) {
        DrawGraph(*Varnel1);
    }
}

TF3D_Demo* StartDemo(TApplication& app)
{
    app.SetTitle("Varnel Demo");
    return app.CreateForm<TF3D_Demo>();
}
