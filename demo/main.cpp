// The demo program: the application titled "Varnel Demo", its one window, the message loop.
#include "Application.h"
#include "UDemo.h"

using namespace varnel;

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    StartDemo(app);
    return app.Run();
}
