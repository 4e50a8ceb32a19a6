#include "platform/widgets/ModalShow.h"

#include "platform/widgets/Application.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {

int depth = 0;

class EndOnHide : public QObject {
public:
    explicit EndOnHide(QEventLoop* loop) : loop(loop) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Hidden by the program (hide, or a close that was accepted). A hide
        // from the window system (minimising) leaves the window waiting, and
        // a close that the window refused does not end anything.
        if (event->type() == QEvent::Hide && !event->spontaneous())
            loop->quit();
        return false;
    }

private:
    QEventLoop* loop;
};

bool quitting()
{
    auto* app = Application::instance();
    return app && app->isQuitting();
}

}  // namespace

void ShowModal(QWidget* window, Modality modality)
{
    if (!window || quitting())
        return;

    QPointer<QWidget> guard(window);
    const Qt::WindowModality previous = window->windowModality();
    const Qt::WindowModality wanted =
        modality == Modality::Application ? Qt::ApplicationModal : Qt::NonModal;
    if (previous != wanted) {
        // Modality only takes effect when set on a hidden window.
        const bool wasVisible = window->isVisible();
        if (wasVisible)
            window->hide();
        window->setWindowModality(wanted);
    }
    window->show();
    window->raise();
    window->activateWindow();

    QEventLoop loop;
    EndOnHide watcher(&loop);
    window->installEventFilter(&watcher);
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);

    ++depth;
    if (window->isVisible() && !quitting())
        loop.exec();
    --depth;

    if (guard)
        guard->removeEventFilter(&watcher);
}

int ModalDepth()
{
    return depth;
}

}  // namespace platform
