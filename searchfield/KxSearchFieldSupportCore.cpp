#include "searchfield/KxSearchFieldSupportCore.h"

#include "platform/widgets/Picture.h"

#include <utility>

namespace KxSearchFieldSupportCore {

namespace {

QImage picture(const std::function<QImage()>& hook)
{
    return hook ? hook() : QImage();
}

}  // namespace

void SetHooks(Hooks hooks)
{
    pHooks = std::move(hooks);
}

void Init()
{
    if (pInited)
        return;
    const QImage pulldown = picture(pHooks.SearchPulldown);
    const QImage pulldownMask = picture(pHooks.SearchPulldownMask);
    const QImage well = picture(pHooks.SearchWell);
    const QImage wellMask = picture(pHooks.SearchWellMask);
    const QImage stopMask = picture(pHooks.StopIconMask);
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
