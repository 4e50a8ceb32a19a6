#include "platform/desktop/BringToFront.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// The window manager's side, through the EWMH messages a pager sends: Qt has
// no word for workspaces, and an application's own activation request may
// be refused as focus stealing. Both callers act on a direct request of the
// user (the tray menu, a new launch), which is what a pager's source
// indication says.
class WindowManager {
public:
    WindowManager()
    {
        if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
            connection = x11->connection();
        if (!connection)
            return;
        const xcb_setup_t* setup = xcb_get_setup(connection);
        root = xcb_setup_roots_iterator(setup).data->root;
    }

    bool isUp() const { return connection != nullptr; }

    xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    // A CARDINAL property, or `fallback` when it is not set.
    uint32_t cardinal(xcb_window_t window, const char* name, uint32_t fallback) const
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom(name), XCB_ATOM_CARDINAL, 0, 1), nullptr);
        uint32_t value = fallback;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }

    void send(xcb_window_t window, const char* message, uint32_t d0, uint32_t d1 = 0, uint32_t d2 = 0) const
    {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom(message);
        event.data.data32[0] = d0;
        event.data.data32[1] = d1;
        event.data.data32[2] = d2;
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection);
    }

    xcb_window_t root = 0;

private:
    xcb_connection_t* connection = nullptr;
};

constexpr uint32_t userRequest = 2;  // EWMH source indication: a pager
constexpr uint32_t allDesktops = 0xFFFFFFFF;

}  // namespace

void BringToFront(QWidget* window)
{
    if (!window)
        return;
    const WindowManager wm;

    // Onto the workspace the user looks at, rather than taking the user to
    // the window's: a tray utility comes to where it is called.
    if (wm.isUp() && window->isVisible()) {
        const auto id = static_cast<xcb_window_t>(window->winId());
        const uint32_t current = wm.cardinal(wm.root, "_NET_CURRENT_DESKTOP", allDesktops);
        const uint32_t desktop = wm.cardinal(id, "_NET_WM_DESKTOP", allDesktops);
        if (current != allDesktops && desktop != allDesktops && desktop != current)
            wm.send(id, "_NET_WM_DESKTOP", current, userRequest);
    }

    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();

    // The program's other windows come along; a modal one stays on top.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == window || !w->isVisible() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
            continue;
        w->raise();
    }
    QWidget* front = QApplication::activeModalWidget();
    if (front) {
        front->raise();
        front->activateWindow();
    } else {
        front = window;
    }

    // Restores, raises and focuses it even when the window manager would
    // refuse the application's own request.
    if (wm.isUp())
        wm.send(static_cast<xcb_window_t>(front->winId()), "_NET_ACTIVE_WINDOW", userRequest, XCB_CURRENT_TIME);
}

}  // namespace platform
