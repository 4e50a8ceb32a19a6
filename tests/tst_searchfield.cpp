// The search field, driven through real key and mouse events in a small host
// window: its editing, pointer, searches, menus, clipboard and drawing.
#include "app/MenuBar1.h"
#include "app/SearchFieldHooks.h"
#include "platform/TestSeams.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/MenuDispatch.h"
#include "platform/widgets/TextScale.h"
#include "platform/widgets/Ticks.h"
#include "platform/widgets/Window.h"
#include "searchfield/KxSearchField.h"
#include "tests/support/TempHome.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QGlyphRun>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>
#include <QtMath>
#include <QScopeGuard>
#include <QTimer>
#include <memory>
#include <optional>

// Reads the field's private state.
struct KxSearchFieldInspector {
    const KxSearchField& f;
    int scrollX() const { return f.scrollX; }
    int caretColumn() const { return f.caretColumn(); }
    bool cancelVisible() const { return f.CancelVisible; }
    bool overCancel() const { return f.OverCancelButton; }
    bool cancelPressed() const { return f.CancelButtonPressed; }
    bool hasFocus() const { return f.HasFocus; }
    bool caretShown() const { return f.privateShowCariot; }
    QRect textRect() const { return {f.pTextRect_X, f.pTextRect_Y, f.pTextRect_Width, f.pTextRect_Height}; }
    QStringList menuEntries() const { return f.MenuEntries; }
    QList<bool> menuFlags() const { return f.MacMenuEnabled; }
    void setCancelVisible(bool v) const { const_cast<KxSearchField&>(f).CancelVisible = v; }
    void setCaretShown(bool v) const { const_cast<KxSearchField&>(f).privateShowCariot = v; }
    void setOverCancel(bool v) const { const_cast<KxSearchField&>(f).OverCancelButton = v; }
    void setCancelPressed(bool v) const { const_cast<KxSearchField&>(f).CancelButtonPressed = v; }
};

// Runs a program of the test display (xdotool, xmodmap); true when it ran well.
static bool runTool(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    const bool ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out)
        *out = p.readAllStandardOutput();
    return ok;
}

namespace {

// A window that writes down the keys that reach it past the field.
class Host : public platform::Window {
public:
    Host() : platform::Window({.title = QStringLiteral("host"), .size = {320, 60}}) {}
    QStringList keysPassedOn;
    bool Event_KeyDown(const QString& key, QKeyEvent* e) override
    {
        if (!KxSearchField::KeyText(e).isEmpty())  // not a modifier on its own
            keysPassedOn << key;
        return false;
    }
};

}  // namespace

class SearchFieldTest : public QObject {
    Q_OBJECT

    testsupport::AppFolder folder;  // the field's pictures
    std::unique_ptr<platform::Application> app;
    std::unique_ptr<Host> host;
    KxSearchField* field = nullptr;
    QStringList log;
    bool beginSearchResult = false;
    qint64 now = 1000;

    KxSearchFieldInspector state() const { return {*field}; }

    // A new host window holding a field with its menu and cancel buttons, in
    // `font` when one is given, shown and active. False when it does not
    // come up.
    bool openField(const std::optional<QFont>& font = std::nullopt)
    {
        host = std::make_unique<Host>();
        field = host->create<KxSearchField>({.name = QStringLiteral("field"), .rect = {20, 10, 272, 26},
                                             .locks = platform::LockLeft | platform::LockRight, .tabIndex = 0});
        if (font)
            field->setFont(*font);
        field->HasMenu = true;
        field->HasCancelButton = true;
        host->Open();
        wire();
        host->show();
        if (!QTest::qWaitForWindowExposed(host.get()))
            return false;
        host->activateWindow();
        return QTest::qWaitForWindowActive(host.get());
    }

    void wire()
    {
        field->Action = [this](const QString& item) { log << "Action:" + item; };
        field->BeginSearch = [this](const QString& t) { return log << "BeginSearch:" + t, beginSearchResult; };
        field->SearchAborted = [this] { log << "SearchAborted"; };
        field->TextChanged = [this](const QString& t) { log << "TextChanged:" + t; };
        field->SelChanged = [this] { log << "SelChanged"; };
        field->KeyDown = [this](const QString&) { return log << "KeyDown", false; };
    }

    void setText(const QString& text, int selStart = 0, int selLen = 0)
    {
        field->setText(text);
        field->setSelStart(selStart);
        field->setSelLen(selLen);
        log.clear();
    }

    void focus()
    {
        field->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(state().hasFocus());
        log.clear();
    }

    void mouse(QEvent::Type type, int x, int y, Qt::MouseButtons buttons)
    {
        const QPointF local(x, y);
        QMouseEvent e(type, local, field->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(field, &e);
    }
    void press(int x, int y = 15) { mouse(QEvent::MouseButtonPress, x, y, Qt::LeftButton); }
    void drag(int x, int y = 15) { mouse(QEvent::MouseMove, x, y, Qt::LeftButton); }
    void release(int x, int y = 15) { mouse(QEvent::MouseButtonRelease, x, y, Qt::NoButton); }
    void hover(int x, int y = 15) { mouse(QEvent::MouseMove, x, y, Qt::NoButton); }
    void click(int x, int y = 15)
    {
        press(x, y);
        release(x, y);
        now += 100;  // clicks in tests are never a double click unless asked
    }

    // Where the caret before character i of `text` stands when the text is not
    // scrolled: the text starts 1 px right of the text rectangle, at x 31.
    double boundaryX(const QString& text, int i) const
    {
        return 31 + QFontMetricsF(field->font(), field).horizontalAdvance(text.left(i));
    }
    // The column of the caret drawn before character i of an unscrolled text.
    int caretX(const QString& text, int i) const { return 30 + static_cast<int>(boundaryX(text, i) - 30); }
    // A point at `fraction` of the width of character i.
    int inside(const QString& text, int i, double fraction) const
    {
        return qRound(boundaryX(text, i) + fraction * (boundaryX(text, i + 1) - boundaryX(text, i)));
    }
    // The caret a press at x puts into an unscrolled text: the nearest boundary.
    int nearestBoundary(const QString& text, int x) const
    {
        int best = 0;
        for (int i = 1; i <= text.size(); ++i)
            if (std::abs(boundaryX(text, i) - x) < std::abs(boundaryX(text, best) - x))
                best = i;
        return best;
    }
    // The width the text rectangle gives the characters (220 - 2: the caret
    // after the last one stays inside).
    static bool fits(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text) <= 218; }

    QImage render(const char* name = nullptr)
    {
        field->repaint();
        QImage image = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QString shots = qEnvironmentVariable("SKELDRAKE_SHOTS");
        if (name && !shots.isEmpty())
            image.save(shots + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
        return image;
    }
    // A screenshot of the whole test display, for a person to look at.
    static void shootDisplay(const QString& name)
    {
        const QString shots = qEnvironmentVariable("SKELDRAKE_SHOTS");
        if (!shots.isEmpty())
            runTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                               shots + QLatin1Char('/') + name + QStringLiteral(".png")});
    }
    // The x of each column of the text rectangle (y 8 to 23) that is black
    // from top to bottom: the caret; glyphs are shorter or anti-aliased.
    static QList<int> caretColumns(const QImage& image)
    {
        QList<int> columns;
        for (int x = 0; x < image.width(); ++x) {
            bool black = true;
            for (int y = 8; y <= 23 && black; ++y)
                black = image.pixelColor(x, y) == QColor(Qt::black);
            if (black)
                columns << x;
        }
        return columns;
    }

    // The field's line laid out here: one line, in the direction of its first
    // strong character.
    static std::unique_ptr<QTextLayout> layOut(const QString& text, const QFont& font)
    {
        auto layout = std::make_unique<QTextLayout>(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        layout->setTextOption(option);
        layout->beginLayout();
        layout->createLine();
        layout->endLayout();
        return layout;
    }
    // Whether a layout x lies on a character edge of the line (to a pixel).
    static bool onEdge(const QTextLayout& layout, double x)
    {
        if (layout.text().isEmpty())
            return std::abs(x) <= 1;
        for (int i = 0; i <= layout.text().size(); ++i)
            if (layout.isValidCursorPosition(i) && std::abs(layout.lineAt(0).cursorToX(i) - x) <= 1)
                return true;
        return false;
    }

    // Chooses a row as a user does, with the pointer.
    static void choose(QMenu* menu, QAction* row)
    {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(row).center());
    }

    // Runs `answer` on the search menu once it has popped up.
    void whenMenuOpens(std::function<void(QMenu*)> answer)
    {
        QTimer::singleShot(50, this, [answer] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            answer(menu);
            if (menu->isVisible())
                menu->close();
        });
    }

private slots:
    void initTestCase()
    {
        app = std::make_unique<platform::Application>();
        app->setMenuBar(MenuBar1::instance());
        // As the main window does before it makes its field.
        InstallSearchFieldHooks();
        platform::TestSeams::SetTicks([this] { return now; });
    }

    void init()
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(14);  // "_" is 7 px wide
        QVERIFY(openField(f));
        log.clear();
        beginSearchResult = false;
        now += 1000;
    }

    void cleanup()
    {
        host.reset();
        field = nullptr;
    }

    void openingAndGeometry()
    {
        QCOMPARE(field->height(), 31);
        QVERIFY(field->DrawFocusRing);
        QVERIFY(!field->LiveSearch);
        QCOMPARE(state().textRect(), QRect(30, 8, 220, 16));
        field->HasMenu = false;
        field->HasCancelButton = false;
        field->repaint();
        QCOMPARE(state().textRect(), QRect(20, 8, 236, 16));
    }

    // A raised desktop font grows the field as it grows its window: its
    // pictures, buttons and text area by one ratio, so that the text keeps
    // its descenders and the buttons take clicks where they are drawn.
    void raisedFontGrowsTheField()
    {
        const QFont usual = QApplication::font();
        const auto restore = qScopeGuard([usual] { QApplication::setFont(usual); });
        QFont raised = usual;
        raised.setPointSize(15);
        QApplication::setFont(raised);
        QVERIFY(openField());
        const double r = platform::TextScale();
        QVERIFY(r > 1.5);
        auto px = [r](int length) { return platform::Scaled(length, r); };

        QCOMPARE(field->height(), px(31));
        const QRect text = state().textRect();
        QCOMPARE(text, QRect(px(30), px(8), field->width() - px(30) - px(22), px(16)));
        QVERIFY(QFontMetrics(field->font()).height() <= text.height());

        // Descenders are drawn whole: "gjpqy" reaches well below "aceox".
        auto lowestInk = [&](const QString& shown) {
            setText(shown);
            const QImage image = render();
            int lowest = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = text.left() + 1; x < text.left() + 60; ++x)
                    if (qGray(image.pixel(x, y)) < 100)
                        lowest = y;
            return lowest;
        };
        const int plain = lowestInk(QStringLiteral("aceox"));
        const int descending = lowestInk(QStringLiteral("gjpqy"));
        QVERIFY2(descending - plain >= QFontMetrics(field->font()).descent() - 1,
                 qPrintable(QStringLiteral("%1 against %2").arg(descending).arg(plain)));

        // The menu button and the cancel button where they are drawn.
        focus();
        int menus = 0;
        field->SearchMenuOpened = [&] { return ++menus, true; };
        whenMenuOpens([](QMenu* m) { m->close(); });
        click(px(10) + px(19) / 2, px(9) + px(14) / 2);
        QCOMPARE(menus, 1);
        setText(QStringLiteral("zoom"), 4);
        state().setCancelVisible(true);
        const QPoint cancel(field->width() - px(22) + px(13) / 2, px(9) + px(13) / 2);
        click(cancel.x(), cancel.y());
        QCOMPARE(field->Text(), QString());
    }

    // Every row of the key table, with and without a selection: the text,
    // caret and selection after it, the events in order, and whether the key
    // was consumed (a key passed on reaches the window).
    void keyTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLen");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("newStart");
        QTest::addColumn<int>("newLen");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("consumed");
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        auto row = [](const char* name, int key, int mods, int s, int l, bool live, const char* text, int ns, int nl,
                      QStringList events, bool consumed) {
            QTest::newRow(name) << key << mods << s << l << live << QString::fromUtf8(text) << ns << nl << events
                                << consumed;
        };
        // The text is " ab cd " in each case.
        row("Return", Qt::Key_Return, none, 2, 0, false, " ab cd ", 2, 0, {"BeginSearch:ab cd", "KeyDown"}, true);
        row("Enter with selection", Qt::Key_Enter, none, 1, 2, false, " ab cd ", 1, 2, {"BeginSearch:ab cd", "KeyDown"}, true);
        row("Backspace", Qt::Key_Backspace, none, 3, 0, false, " a cd ", 2, 0, {"TextChanged: a cd ", "KeyDown"}, true);
        row("Backspace at 0", Qt::Key_Backspace, none, 0, 0, false, " ab cd ", 0, 0, {"TextChanged: ab cd ", "KeyDown"}, true);
        row("Backspace with selection", Qt::Key_Backspace, none, 1, 3, false, " cd ", 1, 0, {"TextChanged: cd ", "KeyDown"}, true);
        row("Backspace live", Qt::Key_Backspace, none, 3, 0, true, " a cd ", 2, 0,
            {"TextChanged: a cd ", "BeginSearch:a cd", "KeyDown"}, true);
        row("Delete", Qt::Key_Delete, none, 1, 0, false, " b cd ", 1, 0, {"KeyDown"}, false);
        row("Delete at end", Qt::Key_Delete, none, 7, 0, false, " ab cd ", 7, 0, {"KeyDown"}, false);
        row("Delete with selection", Qt::Key_Delete, none, 1, 3, false, " cd ", 1, 0, {"KeyDown"}, false);
        row("Up", Qt::Key_Up, none, 3, 2, false, " ab cd ", 0, 0, {"SelChanged", "KeyDown"}, true);
        row("Shift+Up", Qt::Key_Up, shift, 3, 2, false, " ab cd ", 0, 3, {"SelChanged", "KeyDown"}, true);
        row("Down", Qt::Key_Down, none, 3, 2, false, " ab cd ", 7, 0, {"SelChanged", "KeyDown"}, true);
        row("Shift+Down", Qt::Key_Down, shift, 3, 2, false, " ab cd ", 3, 4, {"SelChanged", "KeyDown"}, true);
        row("Escape", Qt::Key_Escape, none, 3, 2, false, "", 0, 0, {"SearchAborted", "SelChanged", "KeyDown"}, true);
        row("Left", Qt::Key_Left, none, 3, 2, false, " ab cd ", 2, 0, {"SelChanged", "KeyDown"}, true);
        row("Left at 0", Qt::Key_Left, none, 0, 0, false, " ab cd ", 0, 0, {"SelChanged", "KeyDown"}, true);
        row("Shift+Left", Qt::Key_Left, shift, 3, 2, false, " ab cd ", 2, 3, {"SelChanged", "KeyDown"}, true);
        row("Right", Qt::Key_Right, none, 3, 2, false, " ab cd ", 4, 0, {"SelChanged", "KeyDown"}, true);
        row("Right at end", Qt::Key_Right, none, 7, 0, false, " ab cd ", 7, 0, {"SelChanged", "KeyDown"}, true);
        row("Shift+Right", Qt::Key_Right, shift, 3, 2, false, " ab cd ", 3, 3, {"SelChanged", "KeyDown"}, true);
        row("typed", Qt::Key_X, none, 3, 0, false, " abx cd ", 4, 0, {"TextChanged: abx cd ", "KeyDown"}, true);
        row("typed over selection", Qt::Key_X, none, 1, 4, false, " xd ", 2, 0, {"TextChanged: xd ", "KeyDown"}, true);
        row("typed live", Qt::Key_X, none, 7, 0, true, " ab cd x", 8, 0,
            {"TextChanged: ab cd x", "BeginSearch:ab cd x", "KeyDown"}, true);
        row("Home", Qt::Key_Home, none, 3, 2, false, " ab cd ", 0, 0, {"SelChanged", "KeyDown"}, true);
        row("Shift+Home", Qt::Key_Home, shift, 3, 0, false, " ab cd ", 0, 3, {"SelChanged", "KeyDown"}, true);
        row("End", Qt::Key_End, none, 3, 2, false, " ab cd ", 7, 0, {"SelChanged", "KeyDown"}, true);
        row("Shift+End", Qt::Key_End, shift, 3, 0, false, " ab cd ", 3, 4, {"SelChanged", "KeyDown"}, true);
        row("other control key", Qt::Key_PageUp, none, 3, 2, false, " ab cd ", 3, 2, {"KeyDown"}, false);
        row("Control held", Qt::Key_X, Qt::ControlModifier, 3, 2, false, " ab cd ", 3, 2, {}, false);
    }
    void keyTable()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(int, selStart);
        QFETCH(int, selLen);
        QFETCH(bool, live);
        QFETCH(QString, text);
        QFETCH(int, newStart);
        QFETCH(int, newLen);
        QFETCH(QStringList, events);
        QFETCH(bool, consumed);
        focus();
        field->LiveSearch = live;
        setText(QStringLiteral(" ab cd "), selStart, selLen);
        host->keysPassedOn.clear();
        QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(mods));
        QCOMPARE(field->Text(), text);
        QCOMPARE(field->SelStart(), newStart);
        QCOMPARE(field->SelLen(), newLen);
        QCOMPARE(log, events);
        QCOMPARE(host->keysPassedOn.isEmpty(), consumed);
    }

    // Shift+Home and Shift+End select from the anchor of the selection: the
    // end that the keys, the pointer or Select All did not move.
    void shiftHomeEndKeepTheAnchor_data()
    {
        QTest::addColumn<int>("caret");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("newStart");
        QTest::addColumn<int>("newLen");
        // The text is "abcdefgh".
        QTest::newRow("End, then Home") << 3 << QStringList{"S+End", "S+Home"} << 0 << 3;
        QTest::newRow("Home, then End") << 3 << QStringList{"S+Home", "S+End"} << 3 << 5;
        QTest::newRow("Home twice") << 3 << QStringList{"S+Home", "S+Home"} << 0 << 3;
        QTest::newRow("Shift+Left, then End") << 5 << QStringList{"S+Left", "S+Left", "S+End"} << 5 << 3;
        QTest::newRow("Shift+Right, then Home") << 2 << QStringList{"S+Right", "S+Right", "S+Home"} << 0 << 2;
        QTest::newRow("Shift+Up, then End") << 4 << QStringList{"S+Up", "S+End"} << 4 << 4;
        QTest::newRow("Shift+Down, then Home") << 4 << QStringList{"S+Down", "S+Home"} << 0 << 4;
        QTest::newRow("dragged leftwards, then End") << 6 << QStringList{"drag to 2", "S+End"} << 6 << 2;
        QTest::newRow("dragged rightwards, then Home") << 2 << QStringList{"drag to 6", "S+Home"} << 0 << 2;
        QTest::newRow("Select All, then Home") << 3 << QStringList{"Select All", "S+Home"} << 0 << 0;
        QTest::newRow("Select All, then End") << 3 << QStringList{"Select All", "S+End"} << 0 << 8;
        QTest::newRow("Home without Shift ends it") << 3 << QStringList{"S+End", "Home"} << 0 << 0;
        QTest::newRow("End without Shift ends it") << 3 << QStringList{"S+Home", "End"} << 8 << 0;
    }
    void shiftHomeEndKeepTheAnchor()
    {
        QFETCH(int, caret);
        QFETCH(QStringList, steps);
        QFETCH(int, newStart);
        QFETCH(int, newLen);
        const QString text = QStringLiteral("abcdefgh");
        focus();
        setText(text, caret);
        for (const QString& step : std::as_const(steps)) {
            if (step.startsWith(QLatin1String("drag to "))) {
                const int to = step.mid(8).toInt();
                press(qRound(boundaryX(text, caret)));
                drag(qRound(boundaryX(text, to)));
                release(qRound(boundaryX(text, to)));
                now += 100;
                QCOMPARE(field->SelStart(), std::min(caret, to));
                QCOMPARE(field->SelLen(), std::abs(to - caret));
            } else if (step == QLatin1String("Select All")) {
                QVERIFY(!field->EditSelectAll_Action());
                QCOMPARE(field->SelText(), text);
            } else {
                const bool shift = step.startsWith(QLatin1String("S+"));
                const QString name = shift ? step.mid(2) : step;
                const Qt::Key key = name == QLatin1String("Home")    ? Qt::Key_Home
                                    : name == QLatin1String("End")   ? Qt::Key_End
                                    : name == QLatin1String("Left")  ? Qt::Key_Left
                                    : name == QLatin1String("Right") ? Qt::Key_Right
                                    : name == QLatin1String("Up")    ? Qt::Key_Up
                                                                     : Qt::Key_Down;
                QTest::keyClick(field, key, shift ? Qt::ShiftModifier : Qt::NoModifier);
            }
        }
        QCOMPARE(field->SelStart(), newStart);
        QCOMPARE(field->SelLen(), newLen);
        QCOMPARE(field->Text(), text);
    }

    // Select All selects the whole text and says so once; the Edit menu's item
    // follows whether there is text to select.
    void selectAll()
    {
        platform::AddMenuHandler(field, QStringLiteral("EditSelectAll"), [this] { return field->EditSelectAll_Action(); });
        focus();
        setText(QStringLiteral("héllo wörld"), 4);
        field->Event_EnableMenuItems();
        QVERIFY(EditSelectAll()->isEnabled());
        platform::DispatchMenuCommand(QStringLiteral("EditSelectAll"));
        QCOMPARE(field->SelStart(), 0);
        QCOMPARE(field->SelLen(), 11);
        QCOMPARE(log, QStringList{"SelChanged"});
        log.clear();
        platform::DispatchMenuCommand(QStringLiteral("EditSelectAll"));
        QVERIFY(log.isEmpty());  // nothing changed

        setText(QString());
        field->Event_EnableMenuItems();
        QVERIFY(!EditSelectAll()->isEnabled());
    }

    void liveSearchAbortsWhenEmptiedAndHidesCancel()
    {
        focus();
        field->LiveSearch = true;
        setText(QStringLiteral("a"), 1);
        state().setCancelVisible(true);
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(log, (QStringList{"TextChanged:", "SearchAborted", "KeyDown"}));
        QVERIFY(!state().cancelVisible());

        // Forward Delete emptying the text hides the button and says nothing.
        setText(QStringLiteral("a"), 0);
        state().setCancelVisible(true);
        QTest::keyClick(field, Qt::Key_Delete);
        QCOMPARE(log, QStringList{"KeyDown"});
        QVERIFY(!state().cancelVisible());
        QVERIFY(field->Text().isEmpty());
    }

    // The view keeps the caret inside the text rectangle after every move,
    // measuring the characters it shows.
    void viewFollowsTheCaret()
    {
        focus();
        const QString text = QStringLiteral("WIDE CAPITALS WANDER MUCH FURTHER THAN ordinary letters do");
        const int length = static_cast<int>(text.size());
        QVERIFY(!fits(field->font(), text));
        setText(text, 0);
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(field->SelStart(), length);
        // At once, not a character per key: the view starts at the edge of
        // the first character from which the text up to the caret fits, so
        // no character is cut at the left.
        // Where the line puts each boundary (kerning included).
        auto edges = [this](const QString& shown) {
            QTextLayout layout(shown, field->font());
            layout.beginLayout();
            const QTextLine line = layout.createLine();
            layout.endLayout();
            QList<double> xs;
            for (int i = 0; i <= shown.size(); ++i)
                xs << line.cursorToX(i);
            return xs;
        };
        auto firstShown = [this](const QList<double>& xs) {
            for (int i = 0; i < xs.size(); ++i)
                if (qCeil(xs[i]) == state().scrollX())
                    return i;
            return -1;
        };
        QList<double> xs = edges(text);
        int base = firstShown(xs);
        QVERIFY(base > 0);
        QVERIFY(xs.last() - xs[base] <= 218);
        QVERIFY(xs.last() - xs[base - 1] > 218);
        QVERIFY(state().caretColumn() <= 249);

        // A shorter text brings hidden text back in from the left rather than
        // leaving room empty on the right.
        const int scrolled = state().scrollX();
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->Text(), text.left(length - 4));
        QVERIFY(state().scrollX() < scrolled);
        xs = edges(text.left(length - 4));
        base = firstShown(xs);
        QVERIFY(base > 0);
        QVERIFY(xs.last() - xs[base] <= 218);
        QVERIFY(xs.last() - xs[base - 1] > 218);

        // Left all the way to the start and back: the caret never leaves the
        // rectangle, and the view moves only when the caret would.
        int moves = 0;
        for (int previous = state().scrollX(); field->SelStart() > 0; previous = state().scrollX()) {
            QTest::keyClick(field, Qt::Key_Left);
            QVERIFY(state().caretColumn() >= 31 && state().caretColumn() <= 249);
            if (state().scrollX() != previous) {
                QCOMPARE(state().caretColumn(), 31);  // the caret is at the left edge
                ++moves;
            }
        }
        QVERIFY(moves > 0);
        QCOMPARE(state().scrollX(), 0);
        while (field->SelStart() < length - 4) {
            QTest::keyClick(field, Qt::Key_Right);
            QVERIFY(state().caretColumn() >= 31 && state().caretColumn() <= 249);
        }
        QVERIFY(state().scrollX() > 0);

        QTest::keyClick(field, Qt::Key_Up);
        QCOMPARE(field->SelStart(), 0);
        QCOMPARE(state().scrollX(), 0);

        // Out-of-range values written by the host are clamped by the next key.
        field->setText(text);
        field->setSelStart(99);
        field->setSelLen(-4);
        QTest::keyClick(field, Qt::Key_PageUp);
        QCOMPARE(field->SelStart(), length);
        QCOMPARE(field->SelLen(), 0);
    }

    // After a long search is cleared, what is typed next is shown from the
    // start of the field, whichever way the search was cleared.
    void clearingBringsTheViewBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("cancel button") << "cancel";
        QTest::newRow("Text write") << "Text";
        QTest::newRow("Text write, caret left beyond") << "Text, caret kept";
    }
    void clearingBringsTheViewBack()
    {
        QFETCH(QString, how);
        focus();
        field->LiveSearch = true;
        QTest::keyClicks(field, QStringLiteral("a search long enough to scroll the field well past its start"));
        QVERIFY(state().scrollX() > 100);
        QVERIFY(state().cancelVisible());
        if (how == QLatin1String("Escape")) {
            QTest::keyClick(field, Qt::Key_Escape);
        } else if (how == QLatin1String("cancel")) {
            press(257);
            release(257);
        } else {
            field->setText(QString());
            if (how == QLatin1String("Text"))
                field->setSelStart(0);
        }
        QVERIFY(field->Text().isEmpty());
        QTest::keyClicks(field, QStringLiteral("ab"));
        QCOMPARE(field->Text(), QStringLiteral("ab"));
        QCOMPARE(state().scrollX(), 0);
        state().setCaretShown(true);
        const QImage image = render();
        // The typed letters are drawn at the start of the text, the caret
        // right after them.
        int ink = 0;
        for (int x = 31; x < qRound(boundaryX(QStringLiteral("ab"), 2)); ++x)
            for (int y = 9; y < 23; ++y)
                ink += qGray(image.pixel(x, y)) < 128;
        QVERIFY(ink > 10);
        QCOMPARE(caretColumns(image), QList<int>{caretX(QStringLiteral("ab"), 2)});
    }

    // A press puts the caret at the character boundary nearest to it, and
    // a drag selects from there to the boundary nearest the pointer, with
    // the real widths of wide and narrow letters.
    void pointerArithmetic_data()
    {
        QTest::addColumn<int>("pressChar");
        QTest::addColumn<double>("pressAt");
        QTest::addColumn<int>("dragChar");
        QTest::addColumn<double>("dragAt");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("len");
        // The text is "WiWMiWMM": W and M are about three times as wide as i.
        QTest::newRow("left part of the first W") << 0 << 0.3 << -1 << 0.0 << 0 << 0;
        QTest::newRow("right part of the first W") << 0 << 0.7 << -1 << 0.0 << 1 << 0;
        QTest::newRow("left part of the third character") << 2 << 0.3 << -1 << 0.0 << 2 << 0;
        QTest::newRow("right part of the last M") << 7 << 0.8 << -1 << 0.0 << 8 << 0;
        QTest::newRow("right of the end") << 20 << 0.0 << -1 << 0.0 << 8 << 0;
        QTest::newRow("drag right") << 2 << 0.3 << 5 << 0.7 << 2 << 4;
        QTest::newRow("drag within a character") << 2 << 0.3 << 2 << 0.45 << 2 << 0;
        QTest::newRow("drag left") << 3 << 0.3 << 0 << 0.2 << 0 << 3;
        QTest::newRow("drag left by one") << 3 << 0.3 << 2 << 0.7 << 3 << 0;
        QTest::newRow("drag left past one") << 3 << 0.3 << 2 << 0.4 << 2 << 1;
    }
    void pointerArithmetic()
    {
        QFETCH(int, pressChar);
        QFETCH(double, pressAt);
        QFETCH(int, dragChar);
        QFETCH(double, dragAt);
        QFETCH(int, start);
        QFETCH(int, len);
        field->clearFocus();
        QTRY_VERIFY(!state().hasFocus());
        const QString text = QStringLiteral("WiWMiWMM");
        setText(text);
        const int pressX = pressChar < text.size() ? inside(text, pressChar, pressAt) : 200;
        press(pressX);  // the first press only focuses
        release(pressX);
        QVERIFY(state().hasFocus());
        QCOMPARE(field->SelStart(), 0);
        now += 100;
        press(pressX);
        const int dragX = dragChar >= 0 ? inside(text, dragChar, dragAt) : -1;
        if (dragX >= 0)
            drag(dragX);
        QCOMPARE(field->SelStart(), start);
        QCOMPARE(field->SelLen(), len);
        release(dragX >= 0 ? dragX : pressX);
        QVERIFY(!log.contains(QStringLiteral("SelChanged")));
    }

    // In a scrolled text a press lands on the character drawn under it.
    void pressInAScrolledText()
    {
        focus();
        const QString text = QStringLiteral("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMiWiWiWiW");
        setText(text, 0);
        QTest::keyClick(field, Qt::Key_Down);
        const int scroll = state().scrollX();
        QVERIFY(scroll > 0);
        now += 100;
        // The right part of character 31 (the second W): the boundary after it.
        const int x = qRound(boundaryX(text, 31) + 0.75 * (boundaryX(text, 32) - boundaryX(text, 31))) - scroll;
        press(x);
        release(x);
        QCOMPARE(field->SelStart(), 32);
    }

    void doubleClickSelectsAWord_data()
    {
        QTest::addColumn<int>("charIndex");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("len");
        const int interval = static_cast<int>(platform::DoubleClickTicks());
        // "hello world", pressed in the left part of a character; a start of
        // -1: no double click, the caret is where the second press put it.
        QTest::newRow("second letter") << 1 << 0 << 0 << 1 << 0 << 5;
        QTest::newRow("the space") << 5 << 0 << 0 << 1 << 0 << 5;
        QTest::newRow("after the space: the word that begins there") << 6 << 0 << 0 << 1 << 6 << 5;
        QTest::newRow("5 px apart") << 1 << 5 << 5 << 1 << 0 << 5;
        QTest::newRow("6 px apart in x") << 1 << 6 << 0 << 1 << -1 << 0;
        QTest::newRow("6 px apart in y") << 1 << 0 << 6 << 1 << -1 << 0;
        QTest::newRow("at the interval") << 1 << 0 << 0 << interval << 0 << 5;
        QTest::newRow("after the interval") << 1 << 0 << 0 << interval + 1 << -1 << 0;
    }
    void doubleClickSelectsAWord()
    {
        QFETCH(int, charIndex);
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(int, ticks);
        QFETCH(int, start);
        QFETCH(int, len);
        focus();
        const QString text = QStringLiteral("hello world");
        setText(text);
        const int x = inside(text, charIndex, 0.25);
        press(x, 12);
        release(x, 12);
        now += ticks;
        press(x + dx, 12 + dy);
        release(x + dx, 12 + dy);
        QCOMPARE(field->SelStart(), start >= 0 ? start : nearestBoundary(text, x + dx));
        QCOMPARE(field->SelLen(), len);
    }

    // Real clicks through the X server: the second press of a double click
    // reaches the field as a double-click event, not as a press.
    void realDoubleClick()
    {
        field->clearFocus();
        QTRY_VERIFY(!state().hasFocus());
        setText(QStringLiteral("hello world"));
        platform::TestSeams::SetTicks({});  // the desktop's own clock and interval
        const QPoint at = field->mapToGlobal(QPoint(40, 12));
        auto xdotool = [](const QStringList& args) {
            QProcess p;
            p.start(QStringLiteral("xdotool"), args);
            return p.waitForFinished(10000) && p.exitCode() == 0;
        };
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_VERIFY(state().hasFocus());
        QTest::qWait(600);  // the focusing click is not half of the double click
        QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                         QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")}));
        QTRY_COMPARE(field->SelLen(), 5);
        QCOMPARE(field->SelStart(), 0);
        platform::TestSeams::SetTicks([this] { return now; });
    }

    // A text replaced without a key leaves the caret and the view beyond
    // its end until the next key; drawing must cope.
    void drawsAfterAShorterTextIsWritten()
    {
        focus();
        setText(QString(50, QLatin1Char('x')), 0);
        QTest::keyClick(field, Qt::Key_Down);
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(field, Qt::Key_Right);
        QVERIFY(state().scrollX() > 50);
        field->setSelLen(3);
        for (const QString& shorter : {QString(), QStringLiteral("abc")}) {
            field->setText(shorter);
            field->repaint();
            QVERIFY(!field->grab().isNull());
        }
        QTest::keyClick(field, Qt::Key_Left);  // the next key brings the caret back
        QCOMPARE(field->SelStart(), 3);
        QCOMPARE(field->SelLen(), 0);
    }

    void firstPressOnlyFocuses()
    {
        field->clearFocus();
        QTRY_VERIFY(!state().hasFocus());
        setText(QStringLiteral("abc"));
        int menus = 0;
        field->SearchMenuOpened = [&] { return ++menus, true; };
        press(15);  // the menu button
        release(15);
        QVERIFY(state().hasFocus());
        QCOMPARE(menus, 0);
        now += 100;
        whenMenuOpens([](QMenu* m) { m->close(); });
        press(15);
        release(15);
        QCOMPARE(menus, 1);
        QCOMPARE(field->SelStart(), 0);  // no caret placed by the menu press
    }

    void cancelButton_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("not live") << false;
        QTest::newRow("live") << true;
    }
    void cancelButton()
    {
        QFETCH(bool, live);
        focus();
        field->LiveSearch = live;
        setText(QStringLiteral(" typed "), 3);
        state().setCancelVisible(true);

        // Pointing at it: the hover look; in live mode the text is recorded.
        hover(257);
        QVERIFY(state().overCancel());
        QCOMPARE(field->Searches, live ? QStringList{" typed "} : QStringList{});
        hover(200);
        QVERIFY(!state().overCancel());

        // Pressed, dragged off outside the text, released there: not cleared.
        press(257);
        QVERIFY(state().cancelPressed());
        drag(270);
        QVERIFY(!state().cancelPressed());
        drag(257);
        QVERIFY(state().cancelPressed());
        drag(270);
        release(270);
        QCOMPARE(field->Text(), QStringLiteral(" typed "));
        now += 100;

        // Released on it: SearchAborted, then cleared, without TextChanged.
        log.clear();
        press(257);
        release(257);
        QCOMPARE(log, QStringList{"SearchAborted"});
        QVERIFY(field->Text().isEmpty());
        QCOMPARE(field->SelStart(), 0);
        QVERIFY(!state().cancelVisible());
        QVERIFY(!state().cancelPressed());
    }

    // The cancel button shows exactly while the field holds text, however the
    // text came or went, and is drawn so.
    void cancelFollowsTheText_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("hostTakesSearches");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("shown");
        QTest::newRow("paste into the empty field") << "" << false << false << "paste" << true;
        QTest::newRow("paste, live") << "" << true << false << "paste" << true;
        QTest::newRow("Escape") << "abc" << false << false << "Escape" << false;
        QTest::newRow("Escape, live") << "abc" << true << false << "Escape" << false;
        QTest::newRow("typed") << "" << false << false << "type" << true;
        QTest::newRow("typed, the host takes the search") << "" << true << true << "type" << true;
        QTest::newRow("Return, the host takes the search") << "abc" << false << true << "Return" << true;
        QTest::newRow("dropped") << "" << false << false << "drop" << true;
        QTest::newRow("Backspace empties it") << "a" << false << false << "Backspace" << false;
        QTest::newRow("forward Delete empties it") << "a" << false << false << "Delete" << false;
        QTest::newRow("blanks are text") << "" << true << false << "type space" << true;
        QTest::newRow("cut to nothing") << "abc" << false << false << "cut all" << false;
        QTest::newRow("cut a part") << "abc" << false << false << "cut one" << true;
        QTest::newRow("the host writes a text") << "" << false << false << "write" << true;
        QTest::newRow("the host writes the empty text") << "abc" << false << false << "write empty" << false;
    }
    void cancelFollowsTheText()
    {
        QFETCH(QString, before);
        QFETCH(bool, live);
        QFETCH(bool, hostTakesSearches);
        QFETCH(QString, action);
        QFETCH(bool, shown);
        // Darker where the button stands than the well without it.
        auto buttonDrawn = [this] {
            const QRect button(field->width() - 22, 9, 13, 13);
            auto darkness = [&](const QImage& image) {
                int sum = 0;
                for (int y = button.top(); y <= button.bottom(); ++y)
                    for (int x = button.left(); x <= button.right(); ++x)
                        sum += 255 - qGray(image.pixel(x, y));
                return sum;
            };
            const int drawn = darkness(render(qPrintable(QStringLiteral("cancel-") + QLatin1String(QTest::currentDataTag()))));
            const bool visible = state().cancelVisible();
            state().setCancelVisible(false);
            const int well = darkness(render());
            state().setCancelVisible(visible);
            return drawn > well;
        };
        focus();
        field->LiveSearch = live;
        beginSearchResult = hostTakesSearches;
        setText(before, before.size());
        QCOMPARE(state().cancelVisible(), !before.isEmpty());

        if (action == QLatin1String("paste")) {
            QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
            field->EditPaste_Action();
        } else if (action == QLatin1String("drop")) {
            QMimeData dropped;
            dropped.setText(QStringLiteral("dropped"));
            field->Event_DropObject(&dropped, 0);
        } else if (action == QLatin1String("cut all") || action == QLatin1String("cut one")) {
            field->setSelStart(0);
            field->setSelLen(action == QLatin1String("cut all") ? before.size() : 1);
            field->EditCut_Action();
        } else if (action.startsWith(QLatin1String("write"))) {
            field->setText(action == QLatin1String("write") ? QStringLiteral("written") : QString());
        } else {
            const Qt::Key key = action == QLatin1String("Escape")      ? Qt::Key_Escape
                                : action == QLatin1String("Return")    ? Qt::Key_Return
                                : action == QLatin1String("Backspace") ? Qt::Key_Backspace
                                : action == QLatin1String("Delete")    ? Qt::Key_Delete
                                : action == QLatin1String("type space") ? Qt::Key_Space
                                                                        : Qt::Key_Q;
            if (key == Qt::Key_Delete)
                field->setSelStart(0);
            QTest::keyClick(field, key);
        }
        QCOMPARE(field->Text().isEmpty(), !shown);
        QCOMPARE(state().cancelVisible(), shown);
        QCOMPARE(buttonDrawn(), shown);
    }

    void disabledFieldIgnoresTheMouseAndLosesFocus()
    {
        focus();
        int moves = 0;
        field->MouseMove = [&](int, int) { ++moves; };
        field->setEnabled(false);
        QVERIFY(!state().hasFocus());
        QVERIFY(!field->hasFocus());
        state().setCancelVisible(true);
        hover(257);
        QCOMPARE(moves, 0);
        QVERIFY(!state().overCancel());
        field->setEnabled(true);
        hover(100);
        QCOMPARE(moves, 1);
    }

    void caretBlinksFromFocus()
    {
        field->clearFocus();
        QTRY_VERIFY(!state().hasFocus());
        focus();
        QVERIFY(!state().caretShown());
        QTRY_VERIFY_WITH_TIMEOUT(state().caretShown(), 1200);
        QTRY_VERIFY_WITH_TIMEOUT(!state().caretShown(), 1200);
        QTRY_VERIFY_WITH_TIMEOUT(state().caretShown(), 1200);
        field->clearFocus();
        QTRY_VERIFY(!state().caretShown());
    }

    void searchesAndHistory()
    {
        focus();
        // Not live: a blank field starts nothing.
        setText(QStringLiteral("   "), 3);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(log, QStringList{"KeyDown"});
        QVERIFY(field->Searches.isEmpty());

        for (int i = 1; i <= 12; ++i) {
            setText(QStringLiteral(" s%1 ").arg(i), 0);
            QTest::keyClick(field, Qt::Key_Return);
        }
        QCOMPARE(field->Searches.size(), 11);
        QCOMPARE(field->Searches.first(), QStringLiteral("s12"));
        QCOMPARE(field->Searches.last(), QStringLiteral("s2"));
        QVERIFY(state().cancelVisible());

        setText(QStringLiteral("s5"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->Searches.first(), QStringLiteral("s5"));
        QCOMPARE(field->Searches.count(QStringLiteral("s5")), 1);
        QCOMPARE(field->Searches.size(), 11);

        // A host that takes the search over stops the recording; the button
        // follows the text all the same.
        beginSearchResult = true;
        setText(QStringLiteral("taken"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->Searches.first(), QStringLiteral("s5"));
        QVERIFY(state().cancelVisible());

        // Live: blanks abort, text searches, nothing is recorded.
        beginSearchResult = false;
        field->LiveSearch = true;
        field->Searches.clear();
        setText(QString(), 0);
        QTest::keyClick(field, Qt::Key_Space);
        QCOMPARE(log, (QStringList{"TextChanged: ", "SearchAborted", "KeyDown"}));
        QTest::keyClick(field, Qt::Key_Q);
        QVERIFY(log.contains(QStringLiteral("BeginSearch:q")));
        QVERIFY(field->Searches.isEmpty());
    }

    void standardMenu()
    {
        focus();
        // No history: one row, which does nothing.
        whenMenuOpens([](QMenu* m) {
            QCOMPARE(m->actions().size(), 1);
            QCOMPARE(m->actions()[0]->text(), QStringLiteral("No recent searches."));
            choose(m, m->actions()[0]);
        });
        press(15);
        release(15);
        QVERIFY(log.isEmpty());
        QCOMPARE(state().menuEntries(), QStringList{"No recent searches."});
        QCOMPARE(state().menuFlags(), QList<bool>{false});

        // History: newest first, a separator, then the clearing row.
        field->Searches = {QStringLiteral("new & shiny"), QStringLiteral("old")};
        setText(QStringLiteral("xyz"), 1);
        now += 100;
        whenMenuOpens([](QMenu* m) {
            const auto rows = m->actions();
            QCOMPARE(rows.size(), 4);
            QCOMPARE(rows[0]->data().toString(), QStringLiteral("new & shiny"));
            QVERIFY(rows[2]->isSeparator());
            QCOMPARE(rows[3]->text(), QStringLiteral("Clear all searches..."));
            choose(m, rows[0]);
        });
        press(15);
        release(15);
        QCOMPARE(field->Text(), QStringLiteral("new & shiny"));
        QCOMPARE(field->SelStart(), 11);
        QCOMPARE(field->SelLen(), 0);
        QVERIFY(state().cancelVisible());
        QCOMPARE(log, QStringList{"TextChanged:new & shiny"});

        now += 100;
        whenMenuOpens([](QMenu* m) { choose(m, m->actions().last()); });
        press(15);
        release(15);
        QVERIFY(field->Searches.isEmpty());
        QCOMPARE(field->Text(), QStringLiteral("new & shiny"));
        QVERIFY(state().cancelVisible());
    }

    // The recent searches as the menu shows them: a tab as a space, a long
    // search cut in its middle with the menu at a reading width. The row
    // chosen still gives the search itself back.
    void recentSearchRowsAsShown_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("shown");  // a "…" stands for the cut: what comes before and after it
        const QString longSearch = QStringLiteral("begin ") + QString(300, QLatin1Char('x')) + QStringLiteral(" end");
        QTest::newRow("a tab") << "before\tafter" << "before after";
        QTest::newRow("tabs and an ampersand") << "a\t\tb & c" << "a  b && c";
        QTest::newRow("a usual search stays whole") << "Show the list of recent files" << "Show the list of recent files";
        QTest::newRow("long") << longSearch << "begin x…x end";
        QTest::newRow("long, with tabs") << QStringLiteral("tab\there ") + QString(200, QLatin1Char('y')) + QStringLiteral(" and\tthere")
                                         << "tab here y…y and there";
        QTest::newRow("long, wide characters") << QString(100, QChar(0x5B57)) + QStringLiteral("!") << "字字…字!";
    }
    void recentSearchRowsAsShown()
    {
        QFETCH(QString, search);
        QFETCH(QString, shown);
        focus();
        field->Searches = {search, QStringLiteral("plain")};
        int menuWidth = 0;
        int averageWidth = 0;
        QString rowText;
        whenMenuOpens([&](QMenu* m) {
            rowText = m->actions().first()->text();
            menuWidth = m->width();
            averageWidth = QFontMetrics(m->font()).averageCharWidth();
            QCOMPARE(m->actions().at(1)->text(), QStringLiteral("plain"));
            shootDisplay(QStringLiteral("recent-searches-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
            choose(m, m->actions().first());
        });
        press(15);
        release(15);
        QVERIFY(!rowText.contains(QLatin1Char('\t')));
        const QStringList parts = shown.split(QChar(0x2026));
        if (parts.size() == 1) {
            QCOMPARE(rowText, shown);
        } else {
            QVERIFY2(rowText.startsWith(parts[0]) && rowText.endsWith(parts[1]) && rowText.count(QChar(0x2026)) == 1,
                     qPrintable(rowText));
            QVERIFY(rowText.size() < search.size());
        }
        // Forty average characters and the menu's own margins.
        QVERIFY2(menuWidth <= 40 * averageWidth + 80, qPrintable(QString::number(menuWidth)));
        QCOMPARE(field->Text(), search);
    }

    // Searches are told apart after normalisation: "café" typed composed and
    // decomposed is one entry, kept as typed last.
    void historyComparesNormalisedTexts()
    {
        const QString composed = QStringLiteral("caf\u00e9");
        const QString decomposed = QStringLiteral("cafe\u0301");
        focus();
        for (const QString& search : {QStringLiteral("cafe"), composed, QStringLiteral("other"), decomposed}) {
            setText(search, search.size());
            QTest::keyClick(field, Qt::Key_Return);
        }
        QCOMPARE(field->Searches, (QStringList{decomposed, QStringLiteral("other"), QStringLiteral("cafe")}));
        setText(composed, 4);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->Searches, (QStringList{composed, QStringLiteral("other"), QStringLiteral("cafe")}));

        setText(QString());
        now += 100;
        QStringList rows;
        whenMenuOpens([&](QMenu* m) {
            for (QAction* row : m->actions())
                rows << (row->isSeparator() ? QStringLiteral("-") : row->text());
            choose(m, m->actions().first());
        });
        press(15);
        release(15);
        QCOMPARE(rows, (QStringList{composed, "other", "cafe", "-", "Clear all searches..."}));
        QCOMPARE(field->Text(), composed);
    }

    void hostFilledMenu()
    {
        focus();
        field->SearchMenuOpened = [this] {
            field->AddRow(QStringLiteral("Everything"));
            field->AddSeparator();
            field->AddRow(QStringLiteral("Titles only"));
            field->MenuEnabled(field->LastMenuIndex(), false);
            return true;
        };
        whenMenuOpens([](QMenu* m) {
            const auto rows = m->actions();
            QCOMPARE(rows.size(), 3);
            QVERIFY(rows[1]->isSeparator());
            QVERIFY(rows[2]->isEnabled());  // the host's flag is not applied
            choose(m, rows[2]);
        });
        press(15);
        release(15);
        QCOMPARE(log, QStringList{"Action:Titles only"});

        // A host that adds nothing gets an empty menu.
        field->SearchMenuOpened = [] { return true; };
        now += 100;
        whenMenuOpens([](QMenu* m) { QVERIFY(m->actions().isEmpty()); });
        press(15);
        release(15);
    }

    void dropping()
    {
        QMimeData text;
        text.setText(QStringLiteral("dropped"));
        setText(QStringLiteral("old"), 1, 1);
        field->Event_DropObject(&text, 0);
        QCOMPARE(field->Text(), QStringLiteral("dropped"));
        QCOMPARE(log, QStringList{"TextChanged:dropped"});
        QCOMPARE(field->SelStart(), 1);

        QMimeData noText;
        noText.setData(QStringLiteral("application/octet-stream"), "x");
        field->Event_DropObject(&noText, 0);
        QCOMPARE(field->Text(), QStringLiteral("dropped"));

        field->DropObject = [](const QMimeData*) { return true; };
        field->Event_DropObject(&text, 0);
        QCOMPARE(log.size(), 1);

        // Through a real drop event too.
        field->DropObject = nullptr;
        QMimeData other;
        other.setText(QStringLiteral("via event"));
        QDragEnterEvent enter(QPoint(100, 15), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(100, 15), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &drop);
        QCOMPARE(field->Text(), QStringLiteral("via event"));
    }

    void editMenuItems()
    {
        platform::AddMenuHandler(field, QStringLiteral("EditCopy"), [this] { return field->EditCopy_Action(); });
        platform::AddMenuHandler(field, QStringLiteral("EditCut"), [this] { return field->EditCut_Action(); });
        platform::AddMenuHandler(field, QStringLiteral("EditClear"), [this] { return field->EditClear_Action(); });
        platform::AddMenuHandler(field, QStringLiteral("EditPaste"), [this] { return field->EditPaste_Action(); });
        focus();
        setText(QStringLiteral("hello world"), 0, 5);

        // The enabling pass: Copy/Cut/Delete follow the selection, Paste the
        // clipboard.
        QGuiApplication::clipboard()->clear();
        int enablePasses = 0;
        field->EnableMenuItems = [&] { ++enablePasses; };
        field->Event_EnableMenuItems();
        QVERIFY(EditCopy()->isEnabled() && EditCut()->isEnabled() && EditClear()->isEnabled());
        QVERIFY(!EditPaste()->isEnabled());
        QCOMPARE(enablePasses, 1);

        platform::DispatchMenuCommand(QStringLiteral("EditCopy"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("hello"));
        platform::DispatchMenuCommand(QStringLiteral("EditCut"));
        QCOMPARE(field->Text(), QStringLiteral(" world"));
        QCOMPARE(field->SelStart(), 0);
        field->setSelStart(6);
        platform::DispatchMenuCommand(QStringLiteral("EditPaste"));
        QCOMPARE(field->Text(), QStringLiteral(" worldhello"));
        QCOMPARE(field->SelStart(), 6);  // before the pasted text
        field->setSelLen(5);
        platform::DispatchMenuCommand(QStringLiteral("EditClear"));
        QCOMPARE(field->Text(), QStringLiteral(" world"));
        QVERIFY(!log.contains(QStringLiteral("BeginSearch: world")));

        field->setSelLen(0);
        field->Event_EnableMenuItems();
        QVERIFY(!EditCopy()->isEnabled() && !EditCut()->isEnabled());
        QVERIFY(EditPaste()->isEnabled());

        // Unfocused: the pass leaves the items alone and raises nothing.
        field->clearFocus();
        QTRY_VERIFY(!state().hasFocus());
        EditCopy()->setEnabled(true);
        field->Event_EnableMenuItems();
        QVERIFY(EditCopy()->isEnabled());
        QCOMPARE(enablePasses, 2);
    }

    // Thousands of random keys: the caret and selection always stay inside
    // the text, and nothing crashes.
    void randomKeysKeepTheInvariant()
    {
        focus();
        field->LiveSearch = true;
        QRandomGenerator random(20261217);
        const Qt::Key special[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Up,
                                   Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Escape, Qt::Key_Home,
                                   Qt::Key_End, Qt::Key_Tab, Qt::Key_F5};
        for (int i = 0; i < 4000; ++i) {
            const int choice = random.bounded(10);
            const Qt::KeyboardModifiers mods = random.bounded(3) == 0 ? Qt::ShiftModifier : Qt::NoModifier;
            if (choice < 5) {
                const char32_t c = random.bounded(4) == 0 ? char32_t(0x1F600 + random.bounded(40))
                                                          : char32_t('a' + random.bounded(26));
                QKeyEvent press(QEvent::KeyPress, 0, mods, QString::fromUcs4(&c, 1));
                QApplication::sendEvent(field, &press);
            } else if (choice < 9) {
                QTest::keyClick(field, special[random.bounded(int(std::size(special)))], mods);
            } else {
                QGuiApplication::clipboard()->setText(QStringLiteral("pasted 😀 text"));
                if (random.bounded(2))
                    field->setSelLen(random.bounded(5));
                field->EditPaste_Action();
                QTest::keyClick(field, Qt::Key_Right);  // the next key restores the invariant
            }
            const int length = static_cast<int>(field->Text().toStdU32String().size());
            QVERIFY(field->SelStart() >= 0 && field->SelStart() <= length);
            QVERIFY(field->SelLen() >= 0 && field->SelLen() <= length - field->SelStart());
            QVERIFY(state().scrollX() >= 0);
        }
    }

    // Long, wide and selected texts stay inside the text rectangle: nothing
    // is drawn over the cancel button or outside the field, and the caret is
    // visible.
    void longTextsStayInsideTheField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("how");
        const QString capitals = QStringLiteral("MEASURE WIDE CAPITALS WITH THEIR OWN WIDTHS, NOT WITH CELLS");
        QTest::newRow("long-capitals") << capitals << "caret at the end";
        QTest::newRow("japanese") << QStringLiteral("キーボードのショートカットを日本語で検索するための長いテキスト")
                                  << "caret at the end";
        QTest::newRow("long-description") << QStringLiteral("Move the insertion point to the beginning of the next paragraph")
                                          << "caret at the end";
        QTest::newRow("selection-of-a-long-text") << capitals << "all selected";
        QTest::newRow("selection-into-hidden-text") << capitals << "selected from the middle";
        QTest::newRow("caret-after-escape") << capitals << "Escape";
        // Right to left: the start of the text is at the right end of the line.
        QTest::newRow("hebrew-caret-at-the-start")
            << QStringLiteral("חיפוש קיצורי מקלדת לפי התיאור שלהם בעברית ארוכה מאוד") << "caret at the start";
    }
    void longTextsStayInsideTheField()
    {
        QFETCH(QString, text);
        QFETCH(QString, how);
        if (text.startsWith(QChar(0x30AD)))
            QVERIFY2(!QFontDatabase::families(QFontDatabase::Japanese).isEmpty(), "no Japanese font on this display");
        focus();
        state().setCancelVisible(true);
        state().setCaretShown(true);
        host->resize(320, 60);
        // What the field looks like with nothing in it: the reference for
        // every pixel outside the text rectangle.
        field->setText(QString());
        state().setCaretShown(false);
        const QImage emptyWithoutCancel = render();
        state().setCancelVisible(true);
        const QImage emptyWithCancel = render();
        state().setCaretShown(true);

        // Typed one key per character, as a keyboard of that script does.
        for (const QChar c : text) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &key);
        }
        QCOMPARE(field->Text(), text);
        if (how == QLatin1String("all selected")) {
            QTest::keyClick(field, Qt::Key_Up);
            QTest::keyClick(field, Qt::Key_Down, Qt::ShiftModifier);
            QCOMPARE(field->SelLen(), text.size());
        } else if (how == QLatin1String("selected from the middle")) {
            field->setSelStart(5);
            QTest::keyClick(field, Qt::Key_Down, Qt::ShiftModifier);
        } else if (how == QLatin1String("Escape")) {
            QTest::keyClick(field, Qt::Key_Escape);
        } else if (how == QLatin1String("caret at the start")) {
            QTest::keyClick(field, Qt::Key_Up);
        }
        const QImage image = render(QTest::currentDataTag());
        shootDisplay(QStringLiteral("display-") + QLatin1String(QTest::currentDataTag()));

        const QRect textRect = state().textRect();
        QCOMPARE(textRect, QRect(30, 8, 220, 16));
        // No character is cut in half at either end: the view starts at an
        // edge, and the last ink or highlight ends at one.
        const auto layout = layOut(field->Text(), field->font());
        QVERIFY(onEdge(*layout, state().scrollX()));
        const QColor highlightColour = QApplication::palette(field).color(QPalette::Active, QPalette::Highlight);
        int lastDrawn = 0;
        for (int x = 31; x < 250; ++x)
            for (int y = 8; y <= 23; ++y)
                if (image.pixelColor(x, y) == highlightColour || qGray(image.pixel(x, y)) < 160)
                    lastDrawn = x;
        if (field->SelLen() > 0)
            QVERIFY2(onEdge(*layout, lastDrawn + 1 - 31 + state().scrollX()), qPrintable(QString::number(lastDrawn)));
        const QImage& empty = state().cancelVisible() ? emptyWithCancel : emptyWithoutCancel;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!textRect.contains(x, y) && image.pixel(x, y) != empty.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("drawn outside the text rectangle at %1, %2").arg(x).arg(y)));

        if (field->SelLen() == 0) {
            // The caret is drawn, inside the rectangle, right after the last
            // shown character (or at the start after Escape).
            const QList<int> caret = caretColumns(image);
            QCOMPARE(caret.size(), 1);
            QVERIFY(textRect.contains(caret.first(), 8));
            if (how == QLatin1String("Escape"))
                QCOMPARE(caret.first(), 31);
            else  // the end of the text, or the start of a right-to-left one
                QVERIFY(caret.first() > 200);  // the end of the text is in view, near the right
        } else {
            // The highlight runs to the last shown character and stops there.
            const QColor highlight = QApplication::palette(field).color(QPalette::Active, QPalette::Highlight);
            int highlighted = 0;
            for (int x = textRect.left(); x <= textRect.right(); ++x)
                highlighted += image.pixelColor(x, 9) == highlight;
            QVERIFY(highlighted > 150);
        }
    }

    // The hover look of the cancel button ends when the pointer leaves the
    // field, however it leaves; real pointer moves through the X server.
    void cancelHoverEndsWhenThePointerLeaves_data()
    {
        QTest::addColumn<QPoint>("to");  // in the field's coordinates
        QTest::newRow("far away") << QPoint(-400, 600);
        QTest::newRow("out through the right edge") << QPoint(290, 15) + QPoint(40, 0);
        QTest::newRow("out through the top") << QPoint(257, -12);
    }
    void cancelHoverEndsWhenThePointerLeaves()
    {
        QFETCH(QPoint, to);
        // Without the focus, so that no blinking caret changes the picture.
        field->clearFocus();
        QTRY_VERIFY(!state().hasFocus());
        setText(QStringLiteral("hovered"), 7);
        state().setCancelVisible(true);
        const QImage normal = render();
        auto moveTo = [this](QPoint p) {
            const QPoint global = field->mapToGlobal(p);
            return runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()),
                                                       QString::number(global.y())});
        };
        QVERIFY(moveTo(QPoint(200, 15)));
        QTRY_VERIFY(field->underMouse());
        QVERIFY(moveTo(QPoint(256, 15)));
        QTRY_VERIFY(state().overCancel());
        QVERIFY(render() != normal);
        QVERIFY(moveTo(to));
        QTRY_VERIFY(!state().overCancel());
        QCOMPARE(render(), normal);
    }

    // A one-line field cannot show line breaks: pasted and dropped text has
    // each break as one space.
    void lineBreaksBecomeSpaces_data()
    {
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QString>("expected");
        QTest::newRow("line feed") << "Copy\nfile" << "Copy file";
        QTest::newRow("carriage return and line feed") << "Copy\r\nfile" << "Copy file";
        QTest::newRow("carriage return") << "Copy\rfile" << "Copy file";
        QTest::newRow("two breaks") << "Copy\n\nfile\n" << "Copy  file ";
        QTest::newRow("paragraph and line separators") << QStringLiteral("Copy\u2029file\u2028now") << "Copy file now";
        QTest::newRow("tab kept") << "Copy\tfile" << "Copy\tfile";
    }
    void lineBreaksBecomeSpaces()
    {
        QFETCH(QString, incoming);
        QFETCH(QString, expected);
        focus();
        setText(QStringLiteral("[]"), 1);
        QGuiApplication::clipboard()->setText(incoming);
        field->EditPaste_Action();
        QCOMPARE(field->Text(), QStringLiteral("[") + expected + QStringLiteral("]"));
        QCOMPARE(log, QStringList{"TextChanged:" + field->Text()});

        QMimeData dropped;
        dropped.setText(incoming);
        QDragEnterEvent enter(QPoint(100, 15), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        QDropEvent drop(QPointF(100, 15), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &drop);
        QCOMPARE(field->Text(), expected);
    }

    // Dead keys and the compose key, pressed through the X server, reach the
    // field as the character they compose, typed with every rule of a typed
    // key (live search included).
    void composedCharactersAreTyped_data()
    {
        QTest::addColumn<QStringList>("keys");  // xdotool key names
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("expected");
        QTest::newRow("dead acute, e") << QStringList{"dead_acute", "e"} << "caf" << "café";
        QTest::newRow("dead diaeresis, o, in an empty field") << QStringList{"dead_diaeresis", "o"} << "" << "ö";
        QTest::newRow("compose key, apostrophe, e") << QStringList{"Multi_key", "apostrophe", "e"} << "caf" << "café";
    }
    void composedCharactersAreTyped()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, before);
        QFETCH(QString, expected);
        // The test display's keyboard has none of these keys: give them spare
        // key codes for the length of the test.
        QByteArray table;
        QVERIFY(runTool(QStringLiteral("xmodmap"), {QStringLiteral("-pke")}, &table));
        QStringList spare;
        for (const QByteArray& line : table.split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() == 3 && parts[0] == "keycode" && parts[2] == "=" && parts[1].toInt() > 8)
                spare << QString::fromLatin1(parts[1]);
        }
        const QStringList symbols{"dead_acute", "dead_diaeresis", "Multi_key"};
        QVERIFY(spare.size() >= symbols.size());
        for (int i = 0; i < symbols.size(); ++i)
            QVERIFY(runTool(QStringLiteral("xmodmap"), {QStringLiteral("-e"), "keycode " + spare[i] + " = " + symbols[i]}));
        auto restore = qScopeGuard([&] {
            for (int i = 0; i < symbols.size(); ++i)
                runTool(QStringLiteral("xmodmap"), {QStringLiteral("-e"), "keycode " + spare[i] + " ="});
        });
        QTest::qWait(300);  // the new keyboard map reaches the program

        focus();
        field->LiveSearch = true;
        setText(before, static_cast<int>(before.size()));
        QVERIFY(host->isActiveWindow());
        QVERIFY(runTool(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + keys));
        QTRY_COMPARE(field->Text(), expected);
        QCOMPARE(field->SelStart(), expected.size());
        QCOMPARE(log, (QStringList{"TextChanged:" + expected, "BeginSearch:" + expected, "KeyDown"}));
    }

    // What an input method commits is typed character by character; text it
    // replaces around the caret goes first.
    void inputMethodCommitIsTyped()
    {
        focus();
        field->LiveSearch = true;
        setText(QStringLiteral("ab"), 2);
        {
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("日本"));
            QApplication::sendEvent(field, &commit);
        }
        QCOMPARE(field->Text(), QStringLiteral("ab日本"));
        QCOMPARE(field->SelStart(), 4);
        QCOMPARE(log, (QStringList{"TextChanged:ab日", "BeginSearch:ab日", "KeyDown", "TextChanged:ab日本",
                                   "BeginSearch:ab日本", "KeyDown"}));
        // The caret is where the input method places its window.
        const QRect caret = static_cast<QWidget*>(field)->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY(caret.left() > 31 && caret.top() == 8 && caret.height() == 16);
        QCOMPARE(static_cast<QWidget*>(field)->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("ab日本"));
        QCOMPARE(static_cast<QWidget*>(field)->inputMethodQuery(Qt::ImCursorPosition).toInt(), 4);

        // A commit that replaces the two characters before the caret.
        log.clear();
        {
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("x"), -2, 2);
            QApplication::sendEvent(field, &commit);
        }
        QCOMPARE(field->Text(), QStringLiteral("abx"));
        QCOMPARE(field->SelStart(), 3);
    }

    // The field's geometry is the layout of its whole line: a layout of the
    // same text made here says where the caret stands, where a click lands,
    // which positions the caret stops at and what the highlight covers, in
    // either direction and across grapheme clusters.
    void geometryFollowsTheLayout_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");  // code points
        QTest::addColumn<QString>("action");  // "", "click", "drag", "Right", "Shift+Right"
        QTest::addColumn<double>("clickAt");  // for "click": the layout x, as a fraction of the line
        QTest::addColumn<QList<int>>("stops");  // the caret or selection end after each step, in code points
        const QString hebrew = QStringLiteral("שלום");
        const QString family = QStringLiteral("x\U0001F468\u200D\U0001F469\u200D\U0001F467y");
        QTest::newRow("hebrew-caret-at-0") << hebrew << 0 << "" << 0.0 << QList<int>{};
        QTest::newRow("hebrew-click-inside") << hebrew << 0 << "click" << 0.4 << QList<int>{};
        QTest::newRow("hebrew-click-right-of-the-word") << hebrew << 4 << "click" << 1.2 << QList<int>{};
        QTest::newRow("hebrew-selection") << hebrew << 3 << "Shift+Right" << 0.0 << QList<int>{2, 1};
        QTest::newRow("mixed-selection") << QStringLiteral("abc שלום def") << 2 << "Shift+Right" << 0.0
                                         << QList<int>{3, 4, 5, 6, 7, 8, 9};
        QTest::newRow("arabic-selection") << QStringLiteral("مرحبا بالعالم") << 2 << "Shift+Right" << 0.0
                                          << QList<int>{1, 0};
        QTest::newRow("family-emoji-caret-steps") << family << 0 << "Right" << 0.0 << QList<int>{1, 6, 7};
        QTest::newRow("devanagari-each-cluster") << QStringLiteral("हिन्दी") << 0 << "Shift+Right" << 0.0
                                                 << QList<int>{2, 6};
        QTest::newRow("decomposed-e-acute") << QStringLiteral("e\u0301x") << 0 << "Right" << 0.0 << QList<int>{2, 3};
        QTest::newRow("lone-combining-mark") << QStringLiteral("\u0301ab") << 0 << "Right" << 0.0 << QList<int>{1, 2, 3};
        QTest::newRow("family-emoji-caret-after") << family << 6 << "" << 0.0 << QList<int>{};
        QTest::newRow("family-emoji-click-inside") << family << 0 << "click" << 0.45 << QList<int>{};
        QTest::newRow("family-emoji-drag-into-it") << family << 0 << "drag" << 0.45 << QList<int>{};
        QTest::newRow("devanagari-click-inside") << QStringLiteral("हिन्दी") << 0 << "click" << 0.7 << QList<int>{};
    }
    void geometryFollowsTheLayout()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(QString, action);
        QFETCH(double, clickAt);
        QFETCH(QList<int>, stops);
        focus();
        state().setCaretShown(true);
        setText(text, start);
        const QColor highlight = QApplication::palette(field).color(QPalette::Active, QPalette::Highlight);

        // The same line, laid out here.
        QTextLayout layout(text, field->font());
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        QVERIFY(line.naturalTextWidth() < 200);  // no scrolling in these rows
        const std::u32string chars = text.toStdU32String();
        auto units = [&](int n) { return static_cast<int>(QString::fromStdU32String(chars.substr(0, size_t(n))).size()); };
        auto points = [&](int u) { return static_cast<int>(text.left(u).toStdU32String().size()); };
        // The valid cursor position whose x is nearest to a layout x.
        auto nearest = [&](double x) {
            int best = 0;
            for (int u = 0; u <= text.size(); ++u)
                if (layout.isValidCursorPosition(u)
                    && std::abs(line.cursorToX(u) - x) < std::abs(line.cursorToX(best) - x))
                    best = u;
            return points(best);
        };
        auto column = [&](int n) { return 30 + static_cast<int>(std::trunc(line.cursorToX(units(n)) + 1)); };

        // The columns the highlight must cover: the glyphs of the selected
        // characters, each as wide as its advance, where the layout puts them.
        auto expectedHighlight = [&](int from, int to) {
            QSet<int> columns;
            for (const QGlyphRun& run : layout.glyphRuns(units(from), units(to) - units(from))) {
                const QList<QPointF> positions = run.positions();
                const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
                for (int i = 0; i < positions.size(); ++i) {
                    const double left = 31 + positions[i].x();
                    const double right = left + advances[i].x();
                    for (int x = qRound(left); x < qRound(right); ++x)
                        columns << x;
                }
            }
            return columns;
        };
        auto drawnHighlight = [&](const QImage& image) {
            QSet<int> columns;
            for (int x = 30; x < 250; ++x)
                for (int y = 8; y <= 23; ++y)
                    if (image.pixelColor(x, y) == highlight)
                        columns << x;
            return columns;
        };
        // Equal but for rounding at the edges of each highlighted run.
        auto sameHighlight = [](const QSet<int>& drawn, const QSet<int>& expected) {
            for (int x : drawn)
                if (!expected.contains(x) && !expected.contains(x - 1) && !expected.contains(x + 1))
                    return false;
            for (int x : expected)
                if (!drawn.contains(x) && !drawn.contains(x - 1) && !drawn.contains(x + 1))
                    return false;
            return !drawn.isEmpty();
        };
        auto check = [&](const char* shot) {
            state().setCaretShown(true);
            const QImage image = render(shot);
            if (field->SelLen() == 0) {
                QVERIFY(layout.isValidCursorPosition(units(field->SelStart())));
                QCOMPARE(caretColumns(image), QList<int>{column(field->SelStart())});
                QCOMPARE(state().caretColumn(), column(field->SelStart()));
                QVERIFY(drawnHighlight(image).isEmpty());
            } else {
                const int from = field->SelStart();
                const int to = from + field->SelLen();
                QVERIFY(layout.isValidCursorPosition(units(from)) && layout.isValidCursorPosition(units(to)));
                const QSet<int> drawn = drawnHighlight(image);
                const QSet<int> expected = expectedHighlight(from, to);
                auto span = [](const QSet<int>& c) {
                    if (c.isEmpty())
                        return QStringLiteral("none");
                    return QStringLiteral("%1..%2 (%3 columns)")
                        .arg(*std::min_element(c.begin(), c.end()))
                        .arg(*std::max_element(c.begin(), c.end()))
                        .arg(c.size());
                };
                QVERIFY2(sameHighlight(drawn, expected),
                         qPrintable(QStringLiteral("drawn %1, expected %2").arg(span(drawn), span(expected))));
            }
        };

        if (action.isEmpty()) {
            check(QTest::currentDataTag());
        } else if (action == QLatin1String("click")) {
            const double lx = clickAt * line.naturalTextWidth();
            now += 1000;
            click(31 + qFloor(lx));
            QCOMPARE(field->SelStart(), nearest(qFloor(lx)));
            check(QTest::currentDataTag());
            if (clickAt > 1) {
                // Typing there puts the character where the caret is drawn.
                QTest::keyClicks(field, QStringLiteral("2"));
                QCOMPARE(field->Text(), QStringLiteral("2") + text);
            }
        } else if (action == QLatin1String("drag")) {
            // From the start of the line into the middle of it.
            const double lx = clickAt * line.naturalTextWidth();
            now += 1000;
            press(31);
            drag(31 + qFloor(lx));
            release(31 + qFloor(lx));
            QCOMPARE(field->SelStart(), 0);
            QCOMPARE(field->SelLen(), nearest(qFloor(lx)));
            check(QTest::currentDataTag());
        } else {
            const bool shift = action.startsWith(QLatin1String("Shift"));
            // The positions the layout steps through, the way the arrow goes
            // on the screen: a right-to-left line is walked towards its start.
            int expected = start;
            for (int i = 0; i < stops.size(); ++i) {
                const int u = units(expected);
                expected = points(text.isRightToLeft() ? layout.previousCursorPosition(u) : layout.nextCursorPosition(u));
                QCOMPARE(expected, stops[i]);
                QTest::keyClick(field, Qt::Key_Right, shift ? Qt::ShiftModifier : Qt::NoModifier);
                if (shift)
                    QCOMPARE(field->SelStart() == start ? field->SelStart() + field->SelLen() : field->SelStart(), expected);
                else
                    QCOMPARE(field->SelStart(), expected);
                check(i == stops.size() - 1 ? QTest::currentDataTag() : nullptr);
            }
        }
        shootDisplay(QStringLiteral("display-") + QLatin1String(QTest::currentDataTag()));
    }

    // Real keys through the X server: Backspace after an emoji removes the
    // whole picture, Delete before it too, and the arrows step over it.
    void realKeysEditWholeGraphemes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");
        const QString family = QStringLiteral("x\U0001F468\u200D\U0001F469\u200D\U0001F467y");
        QTest::newRow("Backspace after the family") << "BackSpace" << family << 6 << "xy" << 1;
        QTest::newRow("Backspace after a flag") << "BackSpace" << QStringLiteral("a\U0001F1E9\U0001F1EAb") << 3 << "ab" << 1;
        QTest::newRow("Backspace after a skin tone") << "BackSpace" << QStringLiteral("a\U0001F44D\U0001F3FD") << 3 << "a" << 1;
        QTest::newRow("Backspace after an accent: the accent") << "BackSpace" << QStringLiteral("e\u0301x") << 2 << "ex" << 1;
        QTest::newRow("Backspace after a vowel sign: the sign") << "BackSpace" << QStringLiteral("हिन्दी") << 6 << "हिन्द" << 5;
        QTest::newRow("Delete before the family") << "Delete" << family << 1 << "xy" << 1;
        QTest::newRow("Delete before an accented e") << "Delete" << QStringLiteral("e\u0301x") << 0 << "x" << 0;
        QTest::newRow("Right over the family") << "Right" << family << 1 << family << 6;
        QTest::newRow("Left over the family") << "Left" << family << 6 << family << 1;
    }
    void realKeysEditWholeGraphemes()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(QString, expected);
        QFETCH(int, caret);
        focus();
        setText(text, start);
        QVERIFY(host->isActiveWindow());
        QVERIFY(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), key}));
        QTRY_VERIFY(field->Text() != text || field->SelStart() != start);
        QCOMPARE(field->Text(), expected);
        QCOMPARE(field->SelStart(), caret);
    }

    // The string an input method is composing is drawn at the caret,
    // underlined, with the input method's cursor, and stays out of the text
    // until it is committed; Escape and the loss of the focus drop it.
    void preeditIsDrawnAtTheCaret()
    {
        focus();
        state().setCaretShown(true);
        auto compose = [this](const QString& preedit, int cursor) {
            QInputMethodEvent e(preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, cursor, 1)});
            QApplication::sendEvent(field, &e);
        };
        // The same letters as text, for comparison.
        setText(QStringLiteral("abxozcd"), 5);
        const QImage typed = render();
        setText(QStringLiteral("abcd"), 2);
        const QImage before = render();
        state().setCaretShown(true);

        compose(QStringLiteral("xoz"), 1);
        const QImage composing = render("preedit");
        shootDisplay(QStringLiteral("display-preedit"));
        QCOMPARE(field->Text(), QStringLiteral("abcd"));
        QCOMPARE(field->SelStart(), 2);
        QVERIFY(log.isEmpty());
        // The letters stand where typed ones would, with a line under them
        // and the caret after the x.
        QTextLayout layout(QStringLiteral("abxozcd"), field->font());
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        const int xozLeft = 31 + qCeil(line.cursorToX(2));
        const int xozRight = 31 + qFloor(line.cursorToX(5)) - 1;
        const int caretAt = 30 + static_cast<int>(line.cursorToX(3) + 1);
        QCOMPARE(caretColumns(composing), QList<int>{caretAt});
        QCOMPARE(static_cast<QWidget*>(field)->inputMethodQuery(Qt::ImCursorRectangle).toRect(), QRect(caretAt, 8, 1, 16));
        int underlineRows = 0;
        for (int y = 8; y <= 23; ++y) {
            bool under = true;
            for (int x = xozLeft; x <= xozRight && under; ++x)
                under = qGray(composing.pixel(x, y)) < 128 && (x == caretAt || qGray(typed.pixel(x, y)) > 128);
            underlineRows += under;
        }
        QVERIFY(underlineRows >= 1);
        const int typedCaret = 30 + static_cast<int>(line.cursorToX(5) + 1);
        auto sameInk = [typedCaret](const QImage& a, const QImage& b, int from, int to, int skip) {
            for (int x = from; x <= to; ++x)
                for (int y = 8; y <= 23; ++y)
                    if (x != skip && x != typedCaret && std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 96
                        && qGray(b.pixel(x, y)) < 128)
                        return false;
            return true;
        };
        // Every dark pixel of the typed letters is dark while composing too.
        QVERIFY(sameInk(composing, typed, 31, 31 + qCeil(line.cursorToX(7)), caretAt));
        QVERIFY(composing != before);

        // A cursor the input method hides is not drawn.
        compose(QStringLiteral("xoz"), 1);
        {
            QInputMethodEvent e(QStringLiteral("xoz"), {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 1, 0)});
            QApplication::sendEvent(field, &e);
        }
        QVERIFY(caretColumns(render()).isEmpty());

        // Committed, the letters become text and the line goes.
        {
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("xoz"));
            QApplication::sendEvent(field, &commit);
        }
        state().setCaretShown(true);
        QCOMPARE(field->Text(), QStringLiteral("abxozcd"));
        QCOMPARE(field->SelStart(), 5);
        QCOMPARE(render(), typed);

        // Escape drops what is being composed, with the text.
        compose(QStringLiteral("xoz"), 3);
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(field->Text().isEmpty());
        setText(QString());
        state().setCaretShown(true);
        const QImage empty = render();
        QCOMPARE(caretColumns(empty), QList<int>{31});

        // So does the loss of the focus.
        setText(QStringLiteral("abcd"), 2);
        compose(QStringLiteral("xoz"), 3);
        field->clearFocus();
        QTRY_VERIFY(!state().hasFocus());
        focus();
        state().setCaretShown(true);
        QCOMPARE(field->Text(), QStringLiteral("abcd"));
        QCOMPARE(render(), before);
    }

    // The looks, rendered: the well's row, the caret, the hint's colour, the
    // selection, the disabled look and the cancel button's three cells. The
    // images are kept in SKELDRAKE_SHOTS (when set) for a person to look at.
    void drawing()
    {
        const QString shots = qEnvironmentVariable("SKELDRAKE_SHOTS");
        auto render = [&](const char* name) {
            field->repaint();
            QImage image = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
            if (!shots.isEmpty())
                image.save(shots + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
            return image;
        };
        auto darkness = [](const QImage& img, QRect r) {
            int sum = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    sum += 255 - qGray(img.pixel(x, y));
            return sum;
        };
        auto hasColour = [](const QImage& img, QRect r, QColor c, int tolerance) {
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor p = img.pixelColor(x, y);
                    if (std::abs(p.red() - c.red()) <= tolerance && std::abs(p.green() - c.green()) <= tolerance
                        && std::abs(p.blue() - c.blue()) <= tolerance)
                        return true;
                }
            return false;
        };
        field->setPlaceHolder(QStringLiteral("Search"));
        field->clearFocus();
        QTRY_VERIFY(!state().hasFocus());
        const QRect textArea(31, 8, 60, 16);

        const QImage hint = render("1-placeholder");
        QVERIFY(hasColour(hint, textArea, QColor(0x70, 0x70, 0x70), 12));
        const QColor normalBorder = hint.pixelColor(60, 2);

        focus();
        state().setCaretShown(true);
        const QImage caret = render("2-focused-caret");
        QCOMPARE(caret.pixelColor(31, 12), QColor(Qt::black));  // X + 1 with an empty text
        QCOMPARE(caret.pixelColor(31, 8), QColor(Qt::black));
        QCOMPARE(caret.pixelColor(31, 23), QColor(Qt::black));
        QVERIFY(!hasColour(caret, textArea, QColor(0x70, 0x70, 0x70), 12));  // no hint while focused
        QVERIFY(caret.pixelColor(60, 2) != normalBorder);  // the focused row of the well

        setText(QStringLiteral("selected text"), 0, 8);
        const QColor highlight = QApplication::palette(field).color(QPalette::Active, QPalette::Highlight);
        QVERIFY(hasColour(render("3-selection-focused"), QRect(33, 9, 40, 14), highlight, 8));
        field->clearFocus();
        QTRY_VERIFY(!state().hasFocus());
        const int grey = (highlight.red() + highlight.green() + highlight.blue()) / 3;
        QVERIFY(hasColour(render("4-selection-unfocused"), QRect(33, 9, 40, 14), QColor(grey, grey, grey), 8));

        state().setCancelVisible(true);
        const QRect cancel(250, 9, 13, 13);
        const int normal = darkness(render("5-cancel-normal"), cancel);
        state().setOverCancel(true);
        const int over = darkness(render("6-cancel-hover"), cancel);
        state().setCancelPressed(true);
        const int pressed = darkness(render("7-cancel-pressed"), cancel);
        QVERIFY2(normal < over && over < pressed, qPrintable(QStringLiteral("%1 %2 %3").arg(normal).arg(over).arg(pressed)));
        state().setCancelPressed(false);
        state().setOverCancel(false);

        field->setEnabled(false);
        const QImage disabled = render("8-disabled");
        QVERIFY(disabled.pixelColor(60, 2) != normalBorder);
        QVERIFY(hasColour(disabled, textArea, QColor(0x38, 0x38, 0x38), 14));  // #707070 at half its value
        QVERIFY(!hasColour(disabled, textArea, highlight, 8));

        setText(QString());
        const QImage disabledHint = render("9-disabled-placeholder");
        QVERIFY(hasColour(disabledHint, textArea, QColor(0x68, 0x68, 0x68), 14));  // #D0D0D0 at half
        field->setEnabled(true);
    }
};

QTEST_MAIN(SearchFieldTest)
#include "tst_searchfield.moc"
