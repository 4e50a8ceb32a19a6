#include "app/Pictures.h"

#include "platform/widgets/Picture.h"

namespace {
QImage picture(const char* fileName)
{
    return platform::BundlePicture(QLatin1String(fileName));
}
}  // namespace

QImage Exclaim48() { return picture("006.png"); }
QImage Error48() { return picture("058.png"); }
QImage SearchPulldown() { return picture("SearchPulldown.pict"); }
QImage SearchPulldownMask() { return picture("SearchPulldownMask.pict"); }
QImage SearchWell() { return picture("SearchWell.pict"); }
QImage SearchWellMask() { return picture("SearchWellMask.pict"); }
QImage StopIconMask() { return picture("StopIconMask.pict"); }
QImage App48() { return picture("App48.png"); }
QImage App16() { return picture("App16.png"); }
QImage App16bw() { return picture("App16bw.png"); }
QImage prefs32() { return picture("121.png"); }
QImage user_add_48() { return picture("user_add_48.png"); }
QImage print48() { return picture("print48.png"); }
QImage App32() { return picture("App32.png"); }
QImage App20() { return picture("App20.png"); }
QImage App20bw() { return picture("App20bw.png"); }
QImage App22() { return picture("App22.png"); }
QImage App22bw() { return picture("App22bw.png"); }
QImage App24() { return picture("App24.png"); }
QImage App24bw() { return picture("App24bw.png"); }
QImage App32bw() { return picture("App32bw.png"); }
QImage App48bw() { return picture("App48bw.png"); }
