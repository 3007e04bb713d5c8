#pragma once
// The simple modal message box, titled with the application's title. It goes through the
// application's presenter (see Presenter.h).

#include <string>

void ShowMessage(const std::string& text);
