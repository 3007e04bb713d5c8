/*
 * Keeps the one application object that Application() finds, and owns the forms given to AddForm.
 * The first form added while there is no main form becomes it; Run shows it, and FormClosed ends
 * the loop when it closes. Messages and errors go to the installed presenter; an error report
 * falls back to the standard error stream when there is no application or reporting throws.
 */
#include "Application.h"

#include "Dialogs.h"
#include "Dispatch.h"
#include "Form.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace varnel {

namespace {

TApplication* current = nullptr;

// "Bad value" becomes "Bad value.", "Done." stays as it is, and an empty message becomes a single
// full stop.
std::string WithFullStop(std::string message)
{
    if (message.empty() || message.back() != '.')
        message += '.';
    return message;
}

}  // namespace

TApplication* Application() { return current; }

TApplication::TApplication(int& argc, char** argv)
    : qt_(std::make_unique<QApplication>(argc, argv)), presenter_(MakeDefaultPresenter())
{
    current = this;
}

TApplication::~TApplication()
{
    // The loop ends only because each form's destructor calls back to shrink forms_. Newest go
    // first, while the Qt application still exists.
    while (!forms_.empty())
        delete forms_.back();  // its destructor removes it from forms_
    if (current == this)
        current = nullptr;
}

void TApplication::SetTitle(std::string value)
{
    title_ = std::move(value);
    QApplication::setApplicationDisplayName(QString::fromStdString(title_));
}

std::unique_ptr<TPresenter> TApplication::SetPresenter(std::unique_ptr<TPresenter> presenter)
{
    // After the swap the parameter holds the old presenter, which passes to the caller.
    std::swap(presenter, presenter_);
    return presenter;
}

void TApplication::ShowException(const std::exception& error)
{
    presenter_->ShowError(title_, WithFullStop(error.what()));
}

void TApplication::AddForm(TForm* form)
{
    forms_.push_back(form);
    if (!mainForm_)
        mainForm_ = form;
}

void TApplication::FormClosed(TForm* form)
{
    if (form == mainForm_)
        QApplication::exit(0);
}

void TApplication::FormDestroyed(TForm* form) noexcept
{
    // A form deleted early must leave the list, or the destructor would delete it again.
    std::erase(forms_, form);
    if (form == mainForm_)
        mainForm_ = nullptr;
}

int TApplication::Run()
{
    if (!mainForm_) {
        QApplication::setQuitOnLastWindowClosed(true);
        return QApplication::exec();
    }
    // Error boxes are windows too: closing the last of them must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    mainForm_->Show();
    return QApplication::exec();
}

void ShowMessage(const std::string& text)
{
    if (TApplication* app = Application())
        app->Presenter().ShowMessage(app->Title(), text);
    else
        MakeDefaultPresenter()->ShowMessage("", text);
}

void ReportException(const std::exception& error) noexcept
{
    try {
        if (TApplication* app = Application())
            app->ShowException(error);
        else
            std::fprintf(stderr, "error: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "error: %s (while reporting it, another error)\n", error.what());
    }
}

void ReportUnknownException() noexcept
{
    ReportException(std::runtime_error("Unknown error"));
}

}  // namespace varnel
