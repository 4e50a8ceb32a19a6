#pragma once

#include <QMenu>
#include <functional>

namespace platform {

// `text` as a menu shows it on one row: a tab would put the rest into the
// shortcut column and a long text would widen the menu up to the screen, so
// tabs become spaces and a text wider than `chars` average characters of
// `font` is cut in its middle; "&" shows as itself.
QString MenuRowText(QString text, const QFont& font, int chars);

// A pop-up menu of text rows and separators; Action gets the chosen row's
// text.
class ContextualMenu : public QObject {
    Q_OBJECT
public:
    explicit ContextualMenu(QObject* parent = nullptr);
    ~ContextualMenu() override;

    void DeleteAllRows();
    // The row's item, for its name and whether it can be chosen.
    QAction* AddRow(const QString& text);
    void AddSeparator();
    // Pops the menu up at `globalPosition` and waits until it closes.
    void Open(const QPoint& globalPosition);
    QMenu* menu() const { return popup; }

    std::function<void(const QString& item)> Action;

    // A row is shown at most about this many average characters wide.
    static constexpr int RowChars = 40;

private:
    QMenu* popup;
};

}  // namespace platform
