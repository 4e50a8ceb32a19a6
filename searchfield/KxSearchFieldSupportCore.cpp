#include "searchfield/KxSearchFieldSupportCore.h"

#include "app/Pictures.h"
#include "platform/widgets/Picture.h"

namespace KxSearchFieldSupportCore {

void Init()
{
    if (pInited)
        return;
    const QImage pulldown = SearchPulldown();
    const QImage pulldownMask = SearchPulldownMask();
    const QImage well = SearchWell();
    const QImage wellMask = SearchWellMask();
    const QImage stopMask = StopIconMask();
    if (pulldown.isNull() || pulldownMask.isNull() || well.isNull() || wellMask.isNull() || stopMask.isNull())
        return;

    SearchPulldownImage = platform::ApplyMask(pulldown, pulldownMask);
    SearchWellImage = platform::ApplyMask(well, wellMask);
    QImage black(stopMask.size(), QImage::Format_RGB32);
    black.fill(Qt::black);
    StopIcon = platform::ApplyMask(black, stopMask);
    pInited = true;
}

void Release()
{
    SearchWellImage = {};
    SearchPulldownImage = {};
    StopIcon = {};
    pInited = false;
}

}  // namespace KxSearchFieldSupportCore
