#pragma once

#include <QRect>
#include <QString>
#include <functional>

// What in-process tests set because it cannot be arranged from outside the
// process. The program itself never calls these.
namespace platform::TestSeams {

// Stands in for the running executable (its name and the folder it lives
// in): each test gets its own copy of the application folder, and a process
// cannot move its own executable.
void SetExecutablePath(const QString& path);

// Pretends the screen has this area (an empty one gives the real area back):
// the frame rules are checked against exact areas, and the shared test display
// has one area for every test that runs on it.
void SetAvailableScreenArea(const QRect& area);

// Sets the tick clock (an empty function gives the real one back): a
// double-click is a matter of ticks, and a loaded machine cannot click on time.
void SetTicks(std::function<qint64()> ticks);

// How long the desktop's opener may run before it counts as having opened
// (0 gives the usual patience back), so that a test need not outwait it.
void SetOpenerPatience(int milliseconds);

// Forgets the bundle's pictures loaded so far: the cache lives for the
// process, and each test brings its own resources folder.
void ForgetBundlePictures();

}  // namespace platform::TestSeams
