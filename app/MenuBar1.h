#pragma once

#include <QMenuBar>

class QAction;
class QMenu;

// The application's menu bar: File, Edit and Help. Items carry their names as
// object names; their commands go to whichever window or control attached a
// handler under that name.
class MenuBar1 : public QMenuBar {
    Q_OBJECT
public:
    // The single instance, built on first use.
    static MenuBar1* instance();
    // Ends the single instance (at exit).
    static void release();

private:
    MenuBar1();
    void Constructor();
    void Untitled0();
    void Untitled1();
    void Untitled2();
    QMenu* addNamedMenu(const char* name, const QString& text);
    void addItem(const char* menuName, const char* name, const QString& text, const char* key = nullptr,
                 QAction::MenuRole role = QAction::NoRole);
};

// Items of the application's current menu bar, by name; null when absent.
QMenu* EditMenu();
QAction* EditClear();
QAction* EditPaste();
QAction* EditCopy();
QAction* EditCut();
QAction* EditSelectAll();
