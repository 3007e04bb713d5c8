/*
 * Implements the default presenter: each call asks Headless first, then either prints one line and
 * returns at once or blocks in a modal Qt box until the user closes it.
 */
#include "Presenter.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#include <cstdio>

namespace varnel {

namespace {

bool Headless()
{
    // The name must match exactly; any other platform counts as one with a screen.
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

class QtPresenter final : public TPresenter {
public:
    void ShowMessage(const std::string& title, const std::string& text) override
    {
        if (Headless()) {
            std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
            return;
        }
        QMessageBox::information(nullptr, QString::fromStdString(title), QString::fromStdString(text));
    }

    void ShowError(const std::string& caption, const std::string& text) override
    {
        if (Headless()) {
            // A caption "Plot" with the text "disk full" prints "Plot: error: disk full", which
            // tells it from a plain message.
            std::fprintf(stderr, "%s: error: %s\n", caption.c_str(), text.c_str());
            return;
        }
        QMessageBox::critical(nullptr, QString::fromStdString(caption), QString::fromStdString(text));
    }
};

}  // namespace

std::unique_ptr<TPresenter> MakeDefaultPresenter() { return std::make_unique<QtPresenter>(); }

}  // namespace varnel
