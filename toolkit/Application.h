#pragma once
// The application object: the Qt application, the title, the presenter for message boxes, and
// the event loop's error box. It is the program's one global: Application() finds it.
//
// An exception that escapes an event handler arrives at ShowException, which shows it in the
// error box (caption: the title; the message and a full stop) and lets the program run on.

#include "Presenter.h"

#include <exception>
#include <memory>
#include <string>

class QApplication;

class TApplication {
public:
    // Starts Qt. argc and argv must outlive the application, as Qt requires.
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    const std::string& Title() const { return title_; }
    void SetTitle(std::string value);

    TPresenter& Presenter() const { return *presenter_; }
    // Installs a presenter and gives back the one it replaces.
    std::unique_ptr<TPresenter> SetPresenter(std::unique_ptr<TPresenter> presenter);

    void ShowException(const std::exception& error);

    // Runs the message loop until the last window closes; gives the exit code.
    int Run();

private:
    std::unique_ptr<QApplication> qt_;
    std::string title_;
    std::unique_ptr<TPresenter> presenter_;
};

// The running application, or null before it exists.
TApplication* Application();
