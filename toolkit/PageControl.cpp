/*
 * Keeps a QTabBar and a list of pages in step, so that tab i belongs to pages_[i], and makes only
 * the current tab's page visible. The tab bar alone records which page is current. Code that adds,
 * removes or selects a page raises changingInCode_ first, so that the bar's currentChanged signal
 * updates the pages without calling the OnChange handler.
 */
#include "PageControl.h"

#include "Dispatch.h"
#include "HostWidget.h"
#include "QtBridge.h"
#include "TabSheet.h"

#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include <algorithm>

namespace varnel {

namespace {

// Sets a flag for the lifetime of the guard.
class Raised {
public:
    explicit Raised(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    // Restoring the old value instead of false keeps the flag up when one guard ends inside
    // another.
    ~Raised() { flag_ = old_; }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

private:
    bool& flag_;
    bool old_;
};

}  // namespace

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner), tabs_(new QTabBar(Widget()))
{
    auto* host = static_cast<HostWidget*>(Widget());
    QPalette palette = host->palette();
    palette.setColor(QPalette::Window, ToQColor(clBtnFace));
    host->setPalette(palette);
    host->setAutoFillBackground(true);

    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(false);
    host->onResize = [this] {
        PlaceTabs();
        Realign();
    };
    host->onPaint = [this](QPainter& painter) {
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(Widget());
        // The frame starts 2 pixels above the bottom of the tab row, so the two overlap: at 420 x
        // 435 it is 413 high from y = 22 and ends at 435.
        frame.rect = QRect(0, TabHeight - 2, Width(), Height() - TabHeight + 2);
        frame.shape = QTabBar::RoundedNorth;
        frame.tabBarSize = tabs_->sizeHint();
        Widget()->style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, Widget());
    };
    QObject::connect(tabs_, &QTabBar::currentChanged, tabs_, [this](int) {
        Dispatch([this] {
            // The pages switch before the handler runs, so it already finds the new page visible.
            ShowActivePage();
            if (!changingInCode_ && onChange_) {
                // The handler may destroy the page control, and with it onChange_.
                const TNotifyEvent handler = onChange_;
                TAliveGuard alive(*this);
                handler(this);
            }
        });
    });
    PlaceTabs();
}

TPageControl::~TPageControl()
{
    // The tab bar is a child of the widget and outlasts this body; a late currentChanged must not
    // reach the lambda, which uses this object's members.
    tabs_->blockSignals(true);
    // The pages are not deleted here; clearing their pointer back keeps them from referring to a
    // destroyed control.
    for (TTabSheet* page : pages_)
        page->pageControl_ = nullptr;
}

TTabSheet* TPageControl::ActivePage() const
{
    const int index = tabs_->currentIndex();
    // The index is -1 while the bar has no tabs, which gives null.
    return index >= 0 && index < int(pages_.size()) ? pages_[size_t(index)] : nullptr;
}

void TPageControl::SetActivePage(TTabSheet* page)
{
    const int index = IndexOf(page);
    if (index < 0)
        return;
    Raised inCode(changingInCode_);
    tabs_->setCurrentIndex(index);
    ShowActivePage();
}

TRect TPageControl::ClientRect() const
{
    // The maxima keep a tiny control's rectangle empty instead of inverted: at width 6 the right
    // edge is 4, not 2.
    return {Margin, TabHeight, std::max(Margin, Width() - Margin), std::max(TabHeight, Height() - Margin)};
}

void TPageControl::InsertPage(TTabSheet* page)
{
    Raised inCode(changingInCode_);
    // The list grows before the bar does: a first tab becomes current at once, and the signal this
    // sends must find its page in pages_.
    pages_.push_back(page);
    tabs_->addTab(QString::fromStdString(page->Caption()));
    // A later tab does not become current and sends no signal, so the new page is hidden here.
    ShowActivePage();
}

void TPageControl::RemovePage(TTabSheet* page)
{
    const int index = IndexOf(page);
    if (index < 0)
        return;
    Raised inCode(changingInCode_);
    // The page leaves the list first, so a currentChanged sent from removeTab looks only among the
    // remaining pages.
    pages_.erase(pages_.begin() + index);
    tabs_->removeTab(index);
    ShowActivePage();
}

void TPageControl::CaptionChanged(TTabSheet* page)
{
    if (const int index = IndexOf(page); index >= 0)
        tabs_->setTabText(index, QString::fromStdString(page->Caption()));
    PlaceTabs();
}

int TPageControl::IndexOf(const TTabSheet* page) const
{
    const auto found = std::find(pages_.begin(), pages_.end(), page);
    return found == pages_.end() ? -1 : int(found - pages_.begin());
}

void TPageControl::ShowActivePage()
{
    const TTabSheet* active = ActivePage();
    for (TTabSheet* page : pages_)
        page->Widget()->setVisible(page == active);
}

void TPageControl::PlaceTabs()
{
    tabs_->setGeometry(2, 0, std::max(0, Width() - 4), TabHeight);
    // Keeps the tab bar above sibling widgets that were added after it.
    tabs_->raise();
}

}  // namespace varnel
