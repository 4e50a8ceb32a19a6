#pragma once

#include <QImage>
#include <functional>

class QAction;

// The three images every search field draws from, built once from the
// bundle's pictures and their masks.
namespace KxSearchFieldSupportCore {

// What the field needs of the application that uses it, handed in before the
// first field is made: the pictures it draws from and the Edit items it
// enables while it has the focus. An empty hook gives nothing: no picture, no
// item.
struct Hooks {
    // A picture that cannot be read yet is null; the next field asks again.
    std::function<QImage()> SearchPulldown;
    std::function<QImage()> SearchPulldownMask;
    std::function<QImage()> SearchWell;
    std::function<QImage()> SearchWellMask;
    std::function<QImage()> StopIconMask;
    // The application's current items; null when absent.
    std::function<QAction*()> EditCopy;
    std::function<QAction*()> EditCut;
    std::function<QAction*()> EditClear;
    std::function<QAction*()> EditSelectAll;
    std::function<QAction*()> EditPaste;
};

inline Hooks pHooks;
inline bool pInited = false;
inline QImage SearchWellImage;
inline QImage SearchPulldownImage;
inline QImage StopIcon;

void SetHooks(Hooks hooks);

// Builds the images unless they are built. When a picture is missing nothing
// is built, and the next call tries again.
void Init();
// Lets the images go (at exit).
void Release();

}  // namespace KxSearchFieldSupportCore
