#pragma once
// TF3D_Demo: the demo's window. The projection page shows the block scene in four views (yz, xy,
// zx and an oblique 3D view that two sliders turn); the graph page shows the surface mesh on one
// large control, turned by two more sliders, on a blue panel that shows through it.
//
// The drawing controls keep no picture, so the window redraws the active page whenever it is
// shown, activated, resized or painted and whenever the user changes the page; a slider redraws
// only the view it turns. Painting never draws: it asks for one redraw after the paint pass.
//
// The 3D view and the graph also turn under the mouse and the keys (see TNavigation): each step
// redraws the view once and sets its sliders from its viewer, which fires nothing.
//
// The form owns every component, the four views that FormCreate makes included.

#include "Scenes.h"

#include "BitBtn.h"
#include "Form.h"
#include "Navigation.h"
#include "PageControl.h"
#include "Panel.h"
#include "PictureMenu.h"
#include "TabSheet.h"
#include "TrackBar.h"
#include "UVarnel.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace varnel {
class TApplication;
}

using namespace varnel;

class TF3D_Demo : public TForm {
public:
    // Builds the window's components as the designer laid them out, then runs FormCreate.
    explicit TF3D_Demo(TComponent* owner = nullptr);

    TPageControl* PageControl1;
    TTabSheet* TabSheet1;
    TTabSheet* TabSheet2;
    TPanel* Panel1;
    TPanel* Panel8;
    TBitBtn* BitBtn2;
    TPanel* Panelyz;
    TPanel* Panel3;
    TPanel* Panelxy;
    TPanel* Panel5;
    TPanel* Panelzx;
    TPanel* Panel7;
    TPanel* Panel3DView;
    TPanel* Panel10;
    TPanel* Panel21;
    TTrackBar* TrackBar1;
    TPanel* Panel22;
    TTrackBar* TrackBar2;
    TPanel* Panel6;
    TVarnel* Varnel1;
    TPanel* Panel2;
    TTrackBar* TrackBar3;
    TPanel* Panel4;
    TTrackBar* TrackBar4;

    // Makes the four views, sets the sliders from the viewers they turn, fills the grid.
    void FormCreate(TObject* Sender);
    void TrackBar1Change(TObject* Sender);  // the 3D view's longitude
    void TrackBar2Change(TObject* Sender);  // the 3D view's latitude
    void FormPaint(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormActivate(TObject* Sender);
    void FormResize(TObject* Sender);
    void PageControl1Change(TObject* Sender);
    void TrackBar3Change(TObject* Sender);  // the graph's latitude
    void TrackBar4Change(TObject* Sender);  // the graph's longitude
    void View3DNavigate(TObject* Sender);   // a step of navigation on the 3D view
    void GraphNavigate(TObject* Sender);    // a step of navigation on the graph

    // The run-time view k (1 yz, 2 xy, 3 zx, 4 the 3D view); EInvalidOperation for another k or
    // when FormCreate did not get as far as making it.
    TVarnel& View(int k) const;

private:
    void DrawProjectionDemo(TVarnel& Target);
    void DrawGraph(TVarnel& Target);
    static Extended SurfaceHeight(Extended x, Extended y) { return ::SurfaceHeight(x, y); }
    // Redraws every view of the active page.
    void RedrawAll();

    // Indexed 1..4 (yz, xy, zx, 3D); [0] stays null.
    std::array<TVarnel*, 5> Views{};
    std::optional<TSurfaceGrid> Grid;
    // Members go before the components the form owns: these give the views' events back first.
    std::unique_ptr<TNavigation> Navigation3D, NavigationGraph;
    // Right click on a view: copy or save its picture.
    std::vector<std::unique_ptr<TPictureMenu>> PictureMenus;
    bool redrawQueued_ = false;
};

// The program's start-up short of the message loop: titles the application "Varnel Demo", then
// creates the main form (which runs FormCreate). The program, its tests and its scripted
// sessions all start this way.
TF3D_Demo* StartDemo(TApplication& app);
