#include "Form.h"

#include "Application.h"
#include "Dispatch.h"
#include "HostWidget.h"
#include "QtBridge.h"

#include <QMetaObject>
#include <QString>

namespace varnel {

TForm::TForm(TComponent* owner) : TWinControl(owner, new HostWidget)
{
    auto* host = static_cast<HostWidget*>(Widget());
    host->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint);
    host->setFont(ToQFont(font_));
    host->onResize = [this] {
        Realign();
        Fire(onResize_);
    };
    host->onShow = [this] { Fire(onShow_); };
    host->onActivate = [this] { Fire(onActivate_); };
    host->onPaint = [this](QPainter&) { Fire(onPaint_); };
    host->onClose = [this] {
        if (TApplication* app = Application())
            app->FormClosed(this);
    };
}

TForm::~TForm()
{
    // From here on no event reaches the handlers, which may belong to a class already destroyed.
    auto* host = static_cast<HostWidget*>(Widget());
    host->onResize = nullptr;
    host->onShow = nullptr;
    host->onActivate = nullptr;
    host->onPaint = nullptr;
    host->onClose = nullptr;
    onCreate_ = onShow_ = onActivate_ = onResize_ = onPaint_ = nullptr;
    if (TApplication* app = Application())
        app->FormDestroyed(this);
}

void TForm::SetCaption(std::string value)
{
    caption_ = std::move(value);
    Widget()->setWindowTitle(QString::fromStdString(caption_));
}

void TForm::SetClientSize(int width, int height)
{
    Widget()->setFixedSize(width, height);
    Realign();
}

void TForm::SetFont(const TFont& value)
{
    font_ = value;
    Widget()->setFont(ToQFont(font_));
}

void TForm::Show() { Widget()->show(); }

void TForm::Close() { Widget()->close(); }

void TForm::QueueCall(std::function<void()> call)
{
    QMetaObject::invokeMethod(
        Widget(), [call = std::move(call)] { Dispatch(call); }, Qt::QueuedConnection);
}

void TForm::DoCreate()
{
    RealignTree(*this);
    // Called from the constructor, not from Qt: the boundary is ours to draw here, so that an error
    // in OnCreate is shown and start-up goes on.
    Dispatch([this] { Fire(onCreate_); });
}

void TForm::RealignTree(TWinControl& container)
{
    container.Realign();
    for (TControl* child : container.Controls())
        if (auto* inner = dynamic_cast<TWinControl*>(child))
            RealignTree(*inner);
}

// The window's own events reach here through the host widget's Dispatch.
void TForm::Fire(const TNotifyEvent& event)
{
    if (event) {
        // The handler may destroy the form, and with it the handler.
        const TNotifyEvent handler = event;
        TAliveGuard alive(*this);
        handler(this);
    }
}

}  // namespace varnel
