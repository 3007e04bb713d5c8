#pragma once
// The application object: the Qt application, the title, the presenter for message boxes, and
// the event loop's error box. It is the program's one global: Application() finds it.
//
// An exception that escapes an event handler arrives at ShowException, which shows it in the
// error box (caption: the title; the message and a full stop) and lets the program run on.
//
// The application owns the forms it creates; the first one is the main form, and closing it
// ends the message loop.

#include "ToolkitExport.h"

#include "Presenter.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace varnel {

class TForm;

// The application (see Application.h): made once, in main, before any control, as Qt needs.
class VARNEL_TOOLKIT_EXPORT TApplication {
public:
    // Starts Qt. argc and argv must outlive the application, as Qt requires.
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The caption of the message boxes and the error box, and Qt's application display name.
    const std::string& Title() const { return title_; }
    void SetTitle(std::string value);

    // Where the message boxes go: Qt's boxes at first (MakeDefaultPresenter).
    TPresenter& Presenter() const { return *presenter_; }
    // Installs a presenter and gives back the one it replaces.
    std::unique_ptr<TPresenter> SetPresenter(std::unique_ptr<TPresenter> presenter);

    // The error box for error, through the presenter: the title as caption, the message with a
    // full stop added unless it ends in one.
    void ShowException(const std::exception& error);

    // Creates a form of class Form (derived from TForm), owned by the application. The first
    // form created becomes the main form.
    template <class Form>
    Form* CreateForm()
    {
        auto* form = new Form();
        AddForm(form);
        return form;
    }
    // The first form created; null before it and once it is destroyed.
    TForm* MainForm() const { return mainForm_; }

    // Shows the main form and runs the message loop until the main form closes; without a main
    // form, until the last window closes. Gives the exit code.
    int Run();

private:
    friend class TForm;
    void AddForm(TForm* form);
    void FormClosed(TForm* form);
    void FormDestroyed(TForm* form) noexcept;

    std::unique_ptr<QApplication> qt_;
    std::string title_;
    std::unique_ptr<TPresenter> presenter_;
    std::vector<TForm*> forms_;  // owned, oldest first
    TForm* mainForm_ = nullptr;
};

// The running application, or null before it exists.
VARNEL_TOOLKIT_EXPORT TApplication* Application();

}  // namespace varnel
