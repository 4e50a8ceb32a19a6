#pragma once

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>

class QPainter;

namespace platform {

// A control with an opening of its own, run when its window opens, before
// the window's Event_Open.
class OpensWithWindow {
public:
    virtual ~OpensWithWindow() = default;
    virtual void OpenWithWindow() = 0;
};

// A push button; Action runs on a click, on Space, Return or Enter while it
// has the focus, and on Return anywhere in its window when it is the
// window's default button.
class PushButton : public QPushButton {
    Q_OBJECT
public:
    explicit PushButton(QWidget* parent = nullptr);
    bool Default = false;  // Return and Enter press it
    bool Cancel = false;   // Escape presses it
    std::function<void()> Action;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A text label. Multi-line labels wrap at their width and cut what does not
// fit their height; they never grow.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);
    void setMultiline(bool multiline);
    void setTextColor(const QColor& colour);
    // Text in one of the palette's colours, so that it follows the desktop's
    // theme: WindowText for the layouts' "black", Link for their blue links.
    void setTextRole(QPalette::ColorRole role);
    void setUnderline(bool underline);
    // Lines at a fixed pitch, so two labels side by side keep their lines
    // level even when one of them falls back to another font for a glyph.
    // The pitch is the layout's: it grows with a raised desktop font.
    void setLinePitch(int pixels);
    int LinePitch() const { return linePitch; }

    // Return true to take the press (then MouseUp follows).
    std::function<bool(int x, int y)> MouseDown;
    std::function<void(int x, int y)> MouseUp;
    std::function<void()> MouseEnter;
    std::function<void()> MouseExit;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool pressed = false;
    int linePitch = 0;
};

// A surface the program draws on: a backdrop picture, then its Paint handler.
// The backdrop grows with a raised desktop font, as the canvas itself does.
class Canvas : public QWidget {
    Q_OBJECT
public:
    explicit Canvas(QWidget* parent = nullptr);
    void setBackdrop(const QImage& picture);
    QImage Backdrop() const { return backdrop; }
    std::function<void(QPainter& g)> Paint;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage backdrop;
    double scale;
};

}  // namespace platform

#include <QComboBox>
#include <QPlainTextEdit>

namespace platform {

// A pop-up menu of rows; a row "-" is a divider. Change runs whenever the
// selected row changes, from the user or from code.
class PopupMenu : public QComboBox {
    Q_OBJECT
public:
    explicit PopupMenu(QWidget* parent = nullptr);
    void AddRows(const QStringList& rows);
    int ListIndex() const { return currentIndex(); }
    void setListIndex(int row) { setCurrentIndex(row); }
    QString Text() const { return currentText(); }
    std::function<void()> Change;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A multi-line text area.
class TextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextArea(QWidget* parent = nullptr);
    // The text as typed: toPlainText() would turn no-break spaces into
    // blanks and line separators into line ends. A cut text (below) is
    // returned whole.
    QString Text() const;
    void setText(const QString& text);

    // A read-only area shows at most `units` UTF-16 units of its text (0: all
    // of it) and says in a last line that the rest is cut: laying out one
    // huge paragraph takes Qt minutes.
    void setShownLimit(qsizetype units) { shownLimit = units; }
    // Whether the text shown is cut, and the line that says so.
    bool IsCut() const { return cutAt >= 0; }
    QString CutNote() const;

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    QTextOption::WrapMode normalWrap;
    qsizetype shownLimit = 0;
    qsizetype cutAt = -1;  // where the shown text ends, when it is cut
    QString wholeText;     // the text as given, when it is cut
};

}  // namespace platform

#include <QCheckBox>
#include <QLineEdit>

namespace platform {

// A one-line text field.
class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr) : QLineEdit(parent) {}
    QString Text() const { return text(); }
};

// A check box; Action runs whenever its value changes, from the user or
// from code (code can hold it back with a QSignalBlocker).
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent = nullptr);
    bool Value() const { return isChecked(); }
    void setValue(bool value) { setChecked(value); }
    std::function<void()> Action;
};

}  // namespace platform
