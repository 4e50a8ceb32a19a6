#pragma once

#include "platform/widgets/ModalShow.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QMenuBar;

namespace platform {

// The main screen's area for windows (without panels and docks).
QRect AvailableScreenArea();

// Which edges of the window a control keeps its distance to as the window
// resizes. Locked left and right, it stretches.
enum Lock : unsigned {
    LockLeft = 1,
    LockTop = 2,
    LockRight = 4,
    LockBottom = 8,
};

// One control as a window stores it: where it goes and how it looks.
struct ControlRecord {
    QString name{};
    QRect rect{};                     // left, top, width, height in the window
    unsigned locks = LockLeft | LockTop;
    int tabIndex = -1;                // -1: not in the tab chain
    QString text{};
    QString helpTag{};                // shown as a tooltip
    QString fontName = QStringLiteral("System");
    int fontSize = 0;                 // pixels; 0: the desktop's size
    bool bold = false;
};

enum class FrameKind {
    Document,      // an ordinary resizable window
    Sheet,         // a modal message attached to the front window
    MovableModal,  // a modal dialog box
    Modal,         // a modal dialog without a title bar of its own
};

struct WindowSettings {
    QString title;
    QSize size;
    QSize minimumSize{64, 64};
    QSize maximumSize{32000, 32000};
    FrameKind frame = FrameKind::Document;
    bool resizable = true;
    bool closeBox = true;
    bool minimizeBox = true;
    bool maximizeBox = true;
    // Closing ends the window (a dialog's instance); else it only hides.
    bool endsOnClose = false;
    // Escape closes the window unless its key handler takes the key first.
    bool escapeCloses = false;

    WindowSettings closingOnEscape() const
    {
        WindowSettings s = *this;
        s.escapeCloses = true;
        return s;
    }
};

// The settings of a fixed-size dialog that ends when it closes.
WindowSettings DialogSettings(const QString& title, QSize size, FrameKind frame, bool closeBox,
                              bool minimizeBox = false);

// A window built from stored settings and control records. Sizes and control
// positions are those of the area below the menu bar.
class Window : public QWidget {
    Q_OBJECT
public:
    explicit Window(const WindowSettings& settings);
    ~Window() override;

    // Creates a control of type T from its record, names it and places it.
    template <typename T>
    T* create(const ControlRecord& record, QWidget* parent = nullptr)
    {
        auto* control = new T(parent ? parent : client);
        place(control, record);
        return control;
    }
    // Names, places, styles and chains an existing control.
    void place(QWidget* control, const ControlRecord& record);
    // Puts the tab chain in tabIndex order and chooses the control that has
    // the focus when the window opens; call after the last control.
    void finishTabOrder();

    template <typename T>
    T* control(const QString& name) const
    {
        return client->findChild<T*>(name);
    }

    // Raises Event_Open once: after the controls exist, before the first show.
    void Open();
    // Shows the window and waits until it is hidden or closed.
    void ShowModal();

    void setMenuBar(QMenuBar* bar);
    QMenuBar* MenuBar() const { return bar; }
    // True once the window has closed; a closed window is about to end.
    bool IsClosed() const { return closed; }
    QWidget* Client() const { return client; }

    // The frame as the program sees it: the area below the menu bar, in
    // screen coordinates.
    QRect Bounds() const;
    void setBounds(const QRect& bounds);

    // Moves the window so that its whole frame, title bar included, lies in
    // `area` as far as its size allows (its top-left corner first); a frame
    // that fits stays where it is. The window manager's frame is known only
    // once the window is shown, so the first showing checks it again.
    void KeepFrameWithin(const QRect& area);

    // The ratio by which the desktop's font grew this window's layout (1 at
    // the default font): sizes the program stores are kept in layout units.
    double Scale() const { return scale; }

    // The single open instance of a window class, created and opened on
    // first use; a closed one no longer counts, as it is about to end. The
    // class befriends Window when its constructor is private.
    template <typename W>
    static W* Instance()
    {
        static QPointer<W> open;
        if (!open || open->IsClosed()) {
            open = new W;
            open->Open();
        }
        return open;
    }

    // Whether a key handler's key is Escape.
    static bool IsEscape(const QString& key) { return !key.isEmpty() && key.at(0).unicode() == 27; }

    // The window that dialogs centre over while it is visible.
    static void setMainWindow(Window* window);

    virtual void Event_Open() {}
    // Return true to refuse the close.
    virtual bool Event_CancelClose(bool appQuitting)
    {
        Q_UNUSED(appQuitting);
        return false;
    }
    virtual void Event_Close() {}
    virtual void Event_Activate() {}
    // Return true when the key was handled.
    virtual bool Event_KeyDown(const QString& key, QKeyEvent* event)
    {
        Q_UNUSED(key);
        Q_UNUSED(event);
        return false;
    }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Placed {
        QWidget* widget;
        QRect rect;
        unsigned locks;
        int tabIndex;
    };
    void layoutClient();
    void applyLocks();
    void centre();
    void fitFrame();

    // As given, its sizes grown by `scale`: the client's size as laid out,
    // which the locks measure a resize from.
    WindowSettings settings;
    QWidget* client;
    QMenuBar* bar = nullptr;
    double scale;
    QRect keptWithin;  // until the first showing has seen the real frame
    QList<Placed> placed;
    bool opened = false;
    bool closed = false;
    bool placedOnce = false;
};

}  // namespace platform
