#include "app/SearchFieldHooks.h"

#include "app/MenuBar1.h"
#include "app/Pictures.h"
#include "searchfield/KxSearchFieldSupportCore.h"

void InstallSearchFieldHooks()
{
    KxSearchFieldSupportCore::SetHooks({
        .SearchPulldown = SearchPulldown,
        .SearchPulldownMask = SearchPulldownMask,
        .SearchWell = SearchWell,
        .SearchWellMask = SearchWellMask,
        .StopIconMask = StopIconMask,
        .EditCopy = EditCopy,
        .EditCut = EditCut,
        .EditClear = EditClear,
        .EditSelectAll = EditSelectAll,
        .EditPaste = EditPaste,
    });
}
