/*
 * Builds top-level windows from stored settings and control records, scaling every layout size by
 * the desktop's text scale at construction. Controls sit in a client widget below an optional menu
 * bar. place keeps each control's scaled rectangle and locks, and on every resize applyLocks moves
 * or stretches them by how far the client differs from its laid-out size. A window opens once,
 * through Open or its first show, and that first show also centres it unless setBounds placed it.
 * Keys go first to the host's handler, then to Escape closing, then to Return or Escape on a
 * default or cancel button.
 */
#include "platform/widgets/Window.h"

#include "platform/TestSeams.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/TextScale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <algorithm>

namespace platform {

namespace {
QPointer<Window> theMainWindow;
QRect testArea;
}

// A valid area set by tests comes first; with no primary screen, 1280 by 800 at the origin is
// returned.
QRect AvailableScreenArea()
{
    if (testArea.isValid())
        return testArea;
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

void TestSeams::SetAvailableScreenArea(const QRect& area)
{
    testArea = area;
}

// Whatever the caller passes, the dialog is fixed in size, has no maximize box and ends when it
// closes.
WindowSettings DialogSettings(const QString& title, QSize size, FrameKind frame, bool closeBox, bool minimizeBox)
{
    WindowSettings s;
    s.title = title;
    s.size = size;
    s.frame = frame;
    s.resizable = false;
    s.closeBox = closeBox;
    s.minimizeBox = minimizeBox;
    s.maximizeBox = false;
    s.endsOnClose = true;
    return s;
}

Window::Window(const WindowSettings& s) : QWidget(nullptr), settings(s), client(new QWidget(this)), scale(TextScale())
{
    // The scale is read in the initialiser list, so from here on the stored sizes are screen
    // pixels, which applyLocks later measures against.
    settings.size = Scaled(s.size, scale);
    settings.minimumSize = Scaled(s.minimumSize, scale);
    settings.maximumSize = Scaled(s.maximumSize, scale);
    setAttribute(Qt::WA_DeleteOnClose, s.endsOnClose);
    setWindowTitle(s.title);
    // Document frames are plain windows and every other kind is a dialog; CustomizeWindowHint lets
    // only the buttons added below appear.
    Qt::WindowFlags flags = s.frame == FrameKind::Document ? Qt::Window : Qt::Dialog;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (s.closeBox)
        flags |= Qt::WindowCloseButtonHint;
    if (s.minimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    // A maximize box appears only on a window that can also be resized.
    if (s.maximizeBox && s.resizable)
        flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
    // The client takes the laid-out size first; layoutClient then sizes the window to it plus any
    // bar, and a fixed window is frozen at that size.
    client->resize(settings.size);
    layoutClient();
    if (!s.resizable)
        setFixedSize(size());
}

Window::~Window()
{
    if (theMainWindow == this)
        theMainWindow = nullptr;
}

void Window::place(QWidget* control, const ControlRecord& r)
{
    const QRect rect = Scaled(r.rect, scale);
    control->setObjectName(r.name);
    control->setGeometry(rect);
    if (!r.helpTag.isEmpty())
        control->setToolTip(r.helpTag);
    // The font is changed only where the record differs from the desktop's: a family other than
    // "System", a pixel size scaled like the layout, or bold.
    if (r.fontName != QLatin1String("System") || r.fontSize > 0 || r.bold) {
        QFont f = control->font();
        if (r.fontName != QLatin1String("System"))
            f.setFamily(r.fontName);
        if (r.fontSize > 0)
            f.setPixelSize(Scaled(r.fontSize, scale));
        f.setBold(r.bold);
        control->setFont(f);
    }
    // A null text keeps the control's own; an empty but non-null one clears it.
    if (!r.text.isNull())
        control->setProperty("text", r.text);
    // A negative tab index keeps the control out of keyboard focus altogether, not only out of the
    // chain.
    if (r.tabIndex < 0)
        control->setFocusPolicy(Qt::NoFocus);
    // The scaled rectangle is kept as each resize's starting point, so lock moves never
    // accumulate.
    placed.append({control, rect, r.locks, r.tabIndex});
    control->show();
}

void Window::finishTabOrder()
{
    QList<Placed> chain;
    for (const Placed& p : placed) {
        // Controls that refuse focus are left out, so that the chain never links through one.
        if (p.tabIndex >= 0 && p.widget->focusPolicy() != Qt::NoFocus)
            chain.append(p);
    }
    // A stable sort keeps equal tab indices in placement order; indices 2, 0, 1 placed in that
    // order chain as 0, 1, 2.
    std::stable_sort(chain.begin(), chain.end(), [](const Placed& a, const Placed& b) { return a.tabIndex < b.tabIndex; });
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1].widget, chain[i].widget);
    // Buttons, boxes and pop-up menus take the focus only from Tab, so the
    // window opens with it on its first control of another kind, where
    // typing at once is meant to go. Without one, the toolkit's choice
    // stands.
    const auto first = std::find_if(chain.cbegin(), chain.cend(), [](const Placed& p) {
        return !qobject_cast<QAbstractButton*>(p.widget) && !qobject_cast<QComboBox*>(p.widget);
    });
    if (first != chain.cend())
        first->widget->setFocus(Qt::OtherFocusReason);
}

void Window::Open()
{
    // showEvent calls Open on every show, so this guard makes Event_Open run once.
    if (opened)
        return;
    opened = true;
    for (const Placed& p : placed) {
        // Controls that implement OpensWithWindow get their call before the window's own
        // Event_Open.
        if (auto* control = dynamic_cast<OpensWithWindow*>(p.widget))
            control->OpenWithWindow();
    }
    Event_Open();
}

void Window::ShowModal()
{
    Open();
    // Documents show without modality; every other frame blocks the whole application.
    platform::ShowModal(this, settings.frame == FrameKind::Document ? Modality::None : Modality::Application);
}

void Window::setMenuBar(QMenuBar* menuBar)
{
    // The client size is taken first so that adding or removing a bar changes the window by the
    // bar's height while the client keeps its area.
    const QSize clientSize = client->size();
    bar = menuBar;
    if (bar) {
        bar->setParent(this);
        bar->show();
    }
    const int barHeight = bar ? bar->sizeHint().height() : 0;
    // The limits apply to the whole window, so they include the bar's height.
    setMinimumSize(settings.minimumSize + QSize(0, barHeight));
    setMaximumSize(settings.maximumSize + QSize(0, barHeight));
    resize(clientSize + QSize(0, barHeight));
    layoutClient();
}

QRect Window::Bounds() const
{
    // Measured from the frame's corner, as setBounds places it, so that a
    // saved frame comes back where it was whatever the window decorations.
    // The window's own size, which a hidden window knows at once (its client
    // follows only when it is next shown).
    const int barHeight = bar ? bar->sizeHint().height() : 0;
    return QRect(QPoint(pos().x(), pos().y() + barHeight), QSize(width(), height() - barHeight));
}

void Window::setBounds(const QRect& bounds)
{
    const int barHeight = bar ? bar->sizeHint().height() : 0;
    resize(bounds.width(), bounds.height() + barHeight);
    move(bounds.left(), bounds.top() - barHeight);
    // Explicit bounds count as a placement, so showEvent will not centre the window, and any
    // pending KeepFrameWithin area is dropped.
    placedOnce = true;
    keptWithin = {};
}

void Window::KeepFrameWithin(const QRect& area)
{
    keptWithin = area;
    fitFrame();
}

void Window::fitFrame()
{
    if (!keptWithin.isValid())
        return;
    const QRect frame = frameGeometry();
    const QRect& area = keptWithin;
    // In 64 bits: a frame far off the screen must not overflow on the way.
    auto fit = [](qint64 at, qint64 size, qint64 start, qint64 length) {
        // The frame is clamped to end within the area and then to start within it, so the start
        // wins when the frame is larger; area 0 to 1000 with a 300-wide frame at 900 gives
        // min(900, 700) = 700.
        return std::max(start, std::min(at, start + length - size));
    };
    const qint64 left = fit(frame.left(), frame.width(), area.left(), area.width());
    const qint64 top = fit(frame.top(), frame.height(), area.top(), area.height());
    // The window moves by the difference only, so a frame that already fits is not moved.
    if (left != frame.left() || top != frame.top())
        move(pos() + QPoint(static_cast<int>(left - frame.left()), static_cast<int>(top - frame.top())));
    // Once the window manager's frame is part of the measure, the check is
    // done: later moves are the user's.
    if (isVisible() && frameGeometry() != geometry())
        keptWithin = {};
}

void Window::setMainWindow(Window* window)
{
    theMainWindow = window;
}

void Window::layoutClient()
{
    const int barHeight = bar ? bar->sizeHint().height() : 0;
    if (bar)
        bar->setGeometry(0, 0, width(), barHeight);
    // The window takes the client's size only while nothing has sized it yet, so a later call
    // keeps the size the user gave it.
    if (size() == QSize(0, 0) || !testAttribute(Qt::WA_Resized))
        resize(client->width(), client->height() + barHeight);
    // Only resizable windows take the limits here; a fixed window is pinned by setFixedSize in the
    // constructor.
    if (settings.resizable) {
        setMinimumSize(settings.minimumSize + QSize(0, barHeight));
        setMaximumSize(settings.maximumSize + QSize(0, barHeight));
    }
    client->setGeometry(0, barHeight, width(), height() - barHeight);
}

void Window::applyLocks()
{
    // dw and dh are how far the client has grown past its laid-out size; they are negative when it
    // has shrunk.
    const int dw = client->width() - settings.size.width();
    const int dh = client->height() - settings.size.height();
    for (const Placed& p : placed) {
        QRect r = p.rect;
        // A right-locked control stretches by dw when its left edge is also locked and slides by
        // dw otherwise; with a 400 laid-out width and a 500 client, a button at x 300 locked right
        // goes to 400.
        if (p.locks & LockRight) {
            if (p.locks & LockLeft)
                r.setWidth(r.width() + dw);
            else
                r.translate(dw, 0);
        }
        // The same rule holds vertically, with the top and bottom locks and dh.
        if (p.locks & LockBottom) {
            if (p.locks & LockTop)
                r.setHeight(r.height() + dh);
            else
                r.translate(0, dh);
        }
        p.widget->setGeometry(r);
    }
}

void Window::centre()
{
    QRect over;
    // Dialogs centre over the main window when it is another, visible window. Documents, and
    // dialogs without such a window, centre on the primary screen's available area, and with no
    // screen nothing moves.
    if (settings.frame != FrameKind::Document && theMainWindow && theMainWindow != this && theMainWindow->isVisible())
        over = theMainWindow->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    else
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(over.center());
    move(frame.topLeft());
}

bool Window::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        Event_Activate();
    const bool result = QWidget::event(e);
    // A move is where the window manager's placement arrives; in between,
    // the frame's margins may be known before the position is.
    if (e->type() == QEvent::Move)
        fitFrame();
    return result;
}

void Window::closeEvent(QCloseEvent* e)
{
    auto* app = Application::instance();
    // The host may refuse the close, and it is told whether the application is quitting.
    if (Event_CancelClose(app && app->isQuitting())) {
        e->ignore();
        return;
    }
    Event_Close();
    // A window is marked closed only when closing ends it; a window that only hides can still be
    // returned by Instance.
    closed = testAttribute(Qt::WA_DeleteOnClose);
    e->accept();
}

void Window::keyPressEvent(QKeyEvent* e)
{
    if (Event_KeyDown(e->text(), e)) {
        e->accept();
        return;
    }
    if (settings.escapeCloses && IsEscape(e->text())) {
        close();
        e->accept();
        return;
    }
    // The keypad modifier is dropped so that the keypad's Enter counts as unmodified.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool ret = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const bool esc = e->key() == Qt::Key_Escape;
    if ((ret || esc) && mods == Qt::NoModifier) {
        for (const Placed& p : placed) {
            auto* button = qobject_cast<PushButton*>(p.widget);
            // The first enabled, visible push button in placement order that is the default (for
            // Return or Enter) or the cancel button (for Escape) is clicked.
            if (button && button->isEnabled() && button->isVisible() && ((ret && button->Default) || (esc && button->Cancel))) {
                button->click();
                e->accept();
                return;
            }
        }
    }
    QWidget::keyPressEvent(e);
}

void Window::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int barHeight = bar ? bar->sizeHint().height() : 0;
    if (bar)
        bar->setGeometry(0, 0, width(), barHeight);
    client->setGeometry(0, barHeight, width(), height() - barHeight);
    // Controls follow every resize, including the window's first sizing by layoutClient.
    applyLocks();
}

void Window::showEvent(QShowEvent* e)
{
    // A window opens when it is first shown, whoever shows it.
    Open();
    // The window is centred only on its first show, and only when setBounds has not placed it.
    if (!placedOnce) {
        placedOnce = true;
        centre();
    }
    QWidget::showEvent(e);
}

void Window::hideEvent(QHideEvent* e)
{
    // A hidden window drops any pending keep-within area, so a later showing does not pull it
    // back.
    keptWithin = {};
    QWidget::hideEvent(e);
}

}  // namespace platform
