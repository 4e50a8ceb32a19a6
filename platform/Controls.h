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

// A push button; Action runs on a click, or on Return when it is the window's
// default button.
class PushButton : public QPushButton {
    Q_OBJECT
public:
    explicit PushButton(QWidget* parent = nullptr);
    bool Default = false;  // Return and Enter press it
    bool Cancel = false;   // Escape presses it
    std::function<void()> Action;
};

// A text label. Multi-line labels wrap at their width and cut what does not
// fit their height; they never grow.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);
    void setMultiline(bool multiline);
    void setTextColor(const QColor& colour);
    void setUnderline(bool underline);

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

private:
    bool pressed = false;
};

// A surface the program draws on: a backdrop picture, then its Paint handler.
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
};

}  // namespace platform
