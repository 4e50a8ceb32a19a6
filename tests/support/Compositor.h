#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A Wayland compositor of its own (weston, headless): no panel, a plain
// background, and screenshots allowed, so that any window that opens shows
// on a screenshot. Stopped when this ends.
class WaylandCompositor {
public:
    WaylandCompositor() = default;
    ~WaylandCompositor();
    WaylandCompositor(const WaylandCompositor&) = delete;
    WaylandCompositor& operator=(const WaylandCompositor&) = delete;

    // False, with the reason in error(), when it does not come up.
    bool start();
    QString error() const { return failure; }

    // `base` made a Wayland session on this compositor for a Qt program.
    QProcessEnvironment environment(QProcessEnvironment base) const;

    // The whole screen as the compositor draws it; null when that fails.
    QImage screenshot() const;
    // Whether the screen shows only the background.
    bool blank() const;

private:
    QTemporaryDir runtime;
    QProcess weston;
    QString failure;
};

}  // namespace testsupport
