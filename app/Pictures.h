#pragma once

#include <QImage>

// The bundle's pictures, each read from its file in the resources folder on
// first use and kept for the run. A picture that cannot be read is null and
// is tried again at the next call.
QImage Exclaim48();
QImage Error48();
QImage SearchPulldown();
QImage SearchPulldownMask();
QImage SearchWell();
QImage SearchWellMask();
QImage StopIconMask();
QImage App48();
QImage App16();
QImage App16bw();
QImage prefs32();
QImage user_add_48();
QImage print48();
QImage App32();
// The status-bar icon at the other sizes panels draw it at.
QImage App20();
QImage App20bw();
QImage App22();
QImage App22bw();
QImage App24();
QImage App24bw();
QImage App32bw();
QImage App48bw();
