#pragma once

#include <QImage>

// The three images every search field draws from, built once from the
// bundle's pictures and their masks.
namespace KxSearchFieldSupportCore {

inline bool pInited = false;
inline QImage SearchWellImage;
inline QImage SearchPulldownImage;
inline QImage StopIcon;

// Builds the images unless they are built. When a picture is missing nothing
// is built, and the next call tries again.
void Init();
// Lets the images go (at exit).
void Release();

}  // namespace KxSearchFieldSupportCore
