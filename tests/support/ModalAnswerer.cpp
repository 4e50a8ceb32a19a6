#include "tests/support/ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace testsupport {

ModalAnswerer::ModalAnswerer(const QString& button) : button(button)
{
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer.start();
}

void ModalAnswerer::poll()
{
    if (current && !current->isVisible())
        current = nullptr;
    QWidget* window = QApplication::activeModalWidget();
    if (!window || !window->isVisible() || window == current)
        return;
    current = window;
    // Answer from the event loop, as a click would arrive; not at all once
    // the test has let this answerer go or the window is gone.
    QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(window)] {
        if (!window)
            return;
        // A window hidden again meanwhile cannot be answered; it is when it
        // shows once more.
        if (!window->isVisible()) {
            if (current == window)
                current = nullptr;
            return;
        }
        seen.append({QString::fromLatin1(window->metaObject()->className()), window->windowTitle(),
                     textsOf(window), window->windowModality() == Qt::ApplicationModal});
        if (answer)
            answer(window);
        else
            press(window, button);
    });
}

QStringList ModalAnswerer::textsOf(QWidget* window)
{
    QStringList texts;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        const QVariant text = child->property("text");
        if (text.isValid() && !text.toString().isEmpty())
            texts << text.toString();
    }
    return texts;
}

bool ModalAnswerer::press(QWidget* window, const QString& name)
{
    auto* button = window->findChild<QAbstractButton*>(name);
    if (!button)
        return false;
    button->click();
    return true;
}

}  // namespace testsupport
