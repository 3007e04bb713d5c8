#pragma once
// TForm: a top-level window in the dialog style: fixed size, a title bar with the caption and a
// close box, no minimise or maximise box. Its bounds are its screen position and its client size
// in pixels; children are placed in the client area.
//
// Events, each run through Dispatch (an error is shown in the error box and the window carries
// on): OnCreate once the form's components exist, OnShow, OnActivate when it becomes the active
// window, OnResize, and OnPaint while Qt paints it. OnPaint runs inside the paint pass: a handler
// that draws on child controls defers the drawing with QueueCall.
//
// The form destroys the components it owns. A form that the application created (see
// TApplication::CreateForm) may be deleted earlier; it then leaves the application by itself.

#include "ToolkitExport.h"

#include "Font.h"
#include "WinControl.h"

#include <functional>
#include <string>

namespace varnel {

class VARNEL_TOOLKIT_EXPORT TForm : public TWinControl {
public:
    // Hidden, without caption or children; a derived form builds its components, then calls
    // DoCreate.
    explicit TForm(TComponent* owner = nullptr);
    ~TForm() override;

    // The title bar's text.
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string value);

    // Fixes the client area at this size; the user cannot resize the window.
    void SetClientSize(int width, int height);
    // The client area's size, which is the form's Width and Height.
    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }

    // The font its controls inherit.
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& value);

    // Shows the window, which fires OnShow.
    void Show();
    // Hides the window; closing the main form ends the application's message loop.
    void Close();

    // Runs call later from the event loop, through Dispatch; dropped if the form dies first.
    void QueueCall(std::function<void()> call);

    // The handlers of the form's events (see TForm); none by default.
    const TNotifyEvent& OnCreate() const { return onCreate_; }
    void SetOnCreate(TNotifyEvent handler) { onCreate_ = std::move(handler); }
    const TNotifyEvent& OnShow() const { return onShow_; }
    void SetOnShow(TNotifyEvent handler) { onShow_ = std::move(handler); }
    const TNotifyEvent& OnActivate() const { return onActivate_; }
    void SetOnActivate(TNotifyEvent handler) { onActivate_ = std::move(handler); }
    const TNotifyEvent& OnResize() const { return onResize_; }
    void SetOnResize(TNotifyEvent handler) { onResize_ = std::move(handler); }
    const TNotifyEvent& OnPaint() const { return onPaint_; }
    void SetOnPaint(TNotifyEvent handler) { onPaint_ = std::move(handler); }

protected:
    // Places every aligned control, each container before its children, then fires OnCreate.
    // The most derived constructor calls it last, once it has built its components.
    void DoCreate();

private:
    static void RealignTree(TWinControl& container);
    void Fire(const TNotifyEvent& event);

    std::string caption_;
    TFont font_;
    TNotifyEvent onCreate_, onShow_, onActivate_, onResize_, onPaint_;
};

}  // namespace varnel
