/*
 * Wraps a QPushButton whose clicked signal runs Click through Dispatch. The kind decides what
 * Click does: a close button closes the nearest form among its parents, and a custom one calls the
 * OnClick handler.
 */
#include "BitBtn.h"

#include "Dispatch.h"
#include "Form.h"

#include <QPushButton>
#include <QStyle>

namespace varnel {

TBitBtn::TBitBtn(TComponent* owner) : TControl(owner, new QPushButton), button_(static_cast<QPushButton*>(Widget()))
{
    button_->setAutoDefault(false);
    button_->setDefault(false);
    QObject::connect(button_, &QPushButton::clicked, button_, [this] { Dispatch([this] { Click(); }); });
}

void TBitBtn::SetCaption(std::string value)
{
    caption_ = std::move(value);
    button_->setText(QString::fromStdString(caption_));
}

void TBitBtn::SetKind(TBitBtnKind value)
{
    kind_ = value;
    if (kind_ == bkClose) {
        SetCaption("&Close");
        button_->setIcon(button_->style()->standardIcon(QStyle::SP_DialogCloseButton));
    } else {
        // Only the glyph goes; a caption of "&Close" stays until SetCaption changes it.
        button_->setIcon(QIcon());
    }
}

void TBitBtn::Click()
{
    // With no form above it, a close button falls through to the handler.
    if (kind_ == bkClose) {
        for (TWinControl* p = Parent(); p; p = p->Parent())
            if (auto* form = dynamic_cast<TForm*>(p))
                return form->Close();
    }
    if (onClick_) {
        // A copy and a guard: the handler may destroy the button, and with it onClick_.
        const TNotifyEvent handler = onClick_;
        TAliveGuard alive(*this);
        handler(this);
    }
}

}  // namespace varnel
