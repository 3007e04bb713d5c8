#pragma once
// TBitBtn: a push button with a glyph. An "&" in the caption marks the access key (Alt with that
// letter). Of the stock kinds only bkClose is known: the caption "&Close" with the platform's
// close icon; a click closes the form that holds the button instead of firing OnClick.

#include "ToolkitExport.h"

#include "Control.h"

#include <string>

class QPushButton;

namespace varnel {

// A button that does what OnClick says, or the stock close button (see TBitBtn).
enum TBitBtnKind { bkCustom, bkClose };

class VARNEL_TOOLKIT_EXPORT TBitBtn : public TControl {
public:
    // A custom button without caption or glyph.
    explicit TBitBtn(TComponent* owner = nullptr);

    // The button's text; "&" marks the access key.
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string value);

    // bkCustom by default.
    TBitBtnKind Kind() const { return kind_; }
    // bkClose also sets the caption and the glyph.
    void SetKind(TBitBtnKind value);

    // Fired by a click on a custom button, through Dispatch; the handler may destroy the button.
    const TNotifyEvent& OnClick() const { return onClick_; }
    void SetOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }

    // What a click does.
    void Click();

private:
    QPushButton* button_;
    std::string caption_;
    TBitBtnKind kind_ = bkCustom;
    TNotifyEvent onClick_;
};

}  // namespace varnel
