/*
 * Hangs a two-entry menu on a control by way of an event filter on its widget. A short right click
 * or the menu key makes the filter queue a call to ShowMenu, whose modal menu ends in CopyPicture
 * or, through SaveAs and its file dialog, in SaveTo. Copying and saving take their options from
 * ScreenLike, so they draw alike. Constructor and destructor both reach into the control's widget.
 */
#include "PictureMenu.h"

#include "Dispatch.h"
#include "GraphicControl.h"
#include "PictureFile.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

namespace varnel {

// Watches the control's widget: a right press and its release close together open the menu.
class TPictureMenu::Filter : public QObject {
public:
    explicit Filter(TPictureMenu& menu) : menu_(menu) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (const auto* mouse = static_cast<QMouseEvent*>(event); mouse->button() == Qt::RightButton)
                pressedAt_ = mouse->globalPosition().toPoint();
            break;
        case QEvent::MouseButtonRelease:
            if (const auto* mouse = static_cast<QMouseEvent*>(event); mouse->button() == Qt::RightButton) {
                const QPoint at = mouse->globalPosition().toPoint();
                // The sum of the horizontal and vertical distance decides: with a start distance
                // of 10, a move of 4 and 5 pixels gives 9 and opens the menu, while 6 and 4 give
                // 10 and count as a drag.
                if ((at - pressedAt_).manhattanLength() < QApplication::startDragDistance())
                    Open(at);
            }
            break;
        case QEvent::ContextMenu:
            // A context menu event caused by the mouse is passed over, since the button cases
            // above deal with that click; answering both could open two menus.
            if (const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
                menuEvent->reason() == QContextMenuEvent::Keyboard) {
                Open(menuEvent->globalPos());
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // After the event, from the event loop: the release reaches the control first.
    void Open(QPoint at)
    {
        // With the filter as context, Qt drops the queued call if the filter is destroyed first,
        // so menu_ is not used after its end.
        QMetaObject::invokeMethod(
            this, [this, at] { Dispatch([&] { menu_.ShowMenu(at.x(), at.y()); }); }, Qt::QueuedConnection);
    }

    TPictureMenu& menu_;
    QPoint pressedAt_;
};

TPictureMenu::TPictureMenu(TGraphicControl& control, std::function<void()> scene)
    : control_(control), scene_(std::move(scene)), filter_(std::make_unique<Filter>(*this))
{
    control_.Widget()->setContextMenuPolicy(Qt::PreventContextMenu);
    control_.Widget()->installEventFilter(filter_.get());
}

TPictureMenu::~TPictureMenu()
{
    control_.Widget()->removeEventFilter(filter_.get());
    control_.Widget()->setContextMenuPolicy(Qt::DefaultContextMenu);
}

namespace {

TPictureOptions ScreenLike(const TGraphicControl& control)
{
    TPictureOptions options;
    options.background = TPictureBackground::Parent;
    options.scale = control.Widget()->devicePixelRatioF();
    return options;
}

}  // namespace

void TPictureMenu::CopyPicture()
{
    QApplication::clipboard()->setImage(RenderPicture(control_, scene_, ScreenLike(control_)));
}

void TPictureMenu::SaveTo(const std::string& path) { SavePicture(control_, scene_, path, ScreenLike(control_)); }

void TPictureMenu::ShowMenu(int globalX, int globalY)
{
    QMenu menu(control_.Widget());
    QAction* copy = menu.addAction("&Copy Picture");
    QAction* save = menu.addAction("&Save Picture As...");
    // Whichever way an entry is chosen (click, key, or a program's trigger), it comes here.
    QAction* chosen = nullptr;
    QObject::connect(&menu, &QMenu::triggered, [&chosen](QAction* action) { chosen = action; });
    menu.exec(QPoint(globalX, globalY));
    // chosen stays null when the menu closes without a choice, and null equals neither entry.
    if (chosen == copy)
        CopyPicture();
    else if (chosen == save)
        SaveAs();
}

void TPictureMenu::SaveAs()
{
    const QString suggested = QString::fromStdString(control_.Name().empty() ? "picture" : control_.Name()) + ".png";
    QString filter;
    QString path = QFileDialog::getSaveFileName(control_.Widget()->window(), "Save Picture As", suggested,
                                                "PNG (*.png);;SVG (*.svg);;PDF (*.pdf)", &filter);
    if (path.isEmpty())
        return;
    // "plot" with the SVG filter becomes "plot.svg", but "plot.pdf" stays as typed whichever
    // filter is set. The tests rely on each filter text beginning with its format's name.
    if (QFileInfo(path).suffix().isEmpty())
        path += filter.startsWith("SVG") ? ".svg" : filter.startsWith("PDF") ? ".pdf" : ".png";
    // The dialog's name in the file system's encoding, which need not be UTF-8.
    SaveTo(QFile::encodeName(path).toStdString());
}

}  // namespace varnel
