#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

namespace testsupport {

// Answers modal windows as a user would, so that a test can call code that
// waits for one: each time a modal window comes up it records what the window
// says, then runs the answer (by default, pressing the button named `button`).
class ModalAnswerer : public QObject {
public:
    struct Seen {
        QString className;   // the window's class, e.g. "NotifyBoxWindow"
        QString title;       // the window title
        QStringList texts;   // every text shown by its controls, in child order
        bool applicationModal = false;
    };

    explicit ModalAnswerer(const QString& button = QStringLiteral("btnOk"));

    // Replaces the default answer; the window is still recorded first.
    void setAnswer(std::function<void(QWidget*)> answer) { this->answer = std::move(answer); }

    QList<Seen> seen;

    // Answers the window it answered last again when it shows once more
    // without another one in between (a dialog opened twice in a row by
    // the same answer).
    void answerAgain() { current = nullptr; }

    // Every text a window shows through its controls.
    static QStringList textsOf(QWidget* window);
    // Presses the button child named `name`; false when there is none.
    static bool press(QWidget* window, const QString& name);

private:
    void poll();

    QString button;
    std::function<void(QWidget*)> answer;
    QPointer<QWidget> current;
    QTimer timer;
};

}  // namespace testsupport
