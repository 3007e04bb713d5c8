// Placeholder window until the demo's form exists: one TVarnel on a container.
#include "Application.h"
#include "UVarnel.h"
#include "WinControl.h"

#include <QWidget>

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    app.SetTitle("Varnel Demo");
    TWinControl window;
    window.SetBounds(40, 40, 300, 300);
    TVarnel view;
    view.SetParent(&window);
    view.SetAlign(alClient);
    window.Widget()->setWindowTitle("Varnel Demo");
    window.Widget()->show();
    return app.Run();
}
