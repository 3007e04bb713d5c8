#pragma once
// TPictureMenu: a context menu on a graphic control with "Copy Picture" (the picture onto the
// clipboard as an image) and "Save Picture As..." (a file dialog, then PNG, SVG or PDF by the
// name's suffix, PNG when it has none). It opens on a right click that does not drag (a right
// drag stays the control's own, panning for instance) and on the keyboard's menu key.
//
// The scene draws the picture as the program draws it on screen, starting with the control's
// Clear; it runs with the drawing redirected (see PictureFile.h), so the screen keeps its
// picture. Pictures lie on the background the control's parent shows. Errors (a file that cannot
// be written) reach the application's error box.
//
// The owner keeps the menu alive no longer than the control; destroying it removes the menu.

#include "ToolkitExport.h"

#include <functional>
#include <memory>
#include <string>

namespace varnel {

class TGraphicControl;

class VARNEL_TOOLKIT_EXPORT TPictureMenu {
public:
    // The menu on control, which outlives it; scene draws the picture (see TPictureMenu).
    TPictureMenu(TGraphicControl& control, std::function<void()> scene);
    ~TPictureMenu();
    TPictureMenu(const TPictureMenu&) = delete;
    TPictureMenu& operator=(const TPictureMenu&) = delete;

    // The menu's two commands; SaveTo writes path (the file system's bytes) without asking.
    void CopyPicture();
    void SaveTo(const std::string& path);

private:
    class Filter;
    TGraphicControl& control_;
    std::function<void()> scene_;
    std::unique_ptr<Filter> filter_;
    void ShowMenu(int globalX, int globalY);
    void SaveAs();
};

}  // namespace varnel
