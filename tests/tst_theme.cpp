// The windows under the desktop's theme. Light and dark: text the layouts
// call black is drawn in the palette's window-text colour, links in its link
// colour, so a dark theme stays readable. A raised font: every window grows
// by one ratio, so that no text is cut, and at the default font nothing moves.
#include "app/NotifyWindow.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/Listbox.h"
#include "platform/widgets/TextScale.h"
#include "searchfield/KxSearchField.h"
#include "tests/support/InProcessApp.h"
#include "windows/AboutWindow.h"
#include "windows/AddWindow.h"
#include "windows/MainWindow.h"
#include "windows/PrefsWindow.h"
#include "windows/PrintWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <cstdlib>
#include <memory>

// The search field's text area, which it keeps to itself.
struct KxSearchFieldInspector {
    const KxSearchField& f;
    QRect textRect() const { return {f.pTextRect_X, f.pTextRect_Y, f.pTextRect_Width, f.pTextRect_Height}; }
};

namespace {

const QByteArray fixture = "[Dock\n>Alpha\n:⌘A\n^True\n?\n";
const QByteArray prefs = "X=-1\nY=-1\nW=680\nH=450\nShowOnStart=False\nAutoStart=True\nColourIcon=True\nFilter=0\nIdx=-1\nPrint=0\n";

// Starts from the style's standard palette and overrides only the Active and Inactive groups, so
// Disabled colours stay as the style gives them; the light theme changes just Window, WindowText
// and Link, while the dark one also sets Base, Text, Button and ButtonText.
QPalette themePalette(bool dark)
{
    QPalette p = QApplication::style()->standardPalette();
    if (dark) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
            p.setColor(group, QPalette::WindowText, QColor(0xee, 0xee, 0xee));
            p.setColor(group, QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
            p.setColor(group, QPalette::Text, QColor(0xee, 0xee, 0xee));
            p.setColor(group, QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
            p.setColor(group, QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
            p.setColor(group, QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
        }
    } else {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::Window, QColor(0xef, 0xef, 0xef));
            p.setColor(group, QPalette::WindowText, Qt::black);
            p.setColor(group, QPalette::Link, QColor(0, 0, 255));
        }
    }
    return p;
}

// Sum of the absolute channel differences, ignoring alpha, so it ranges from 0 to 765; black
// against the dark theme's 0xeeeeee text is 3 × 238 = 714, far above the threshold of 60 used in
// labelsFollowTheTheme.
int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The colour of a label's ink: of the pixels it draws, the one farthest from
// its background. Glyph stems cover whole pixels, so that is the pen colour.
QRgb inkOf(QWidget* label, QRgb background)
{
    // Converted to RGB32 so that every pixel() read is an opaque colour that distance() can
    // compare channel by channel.
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Starting at the background means a label that draws nothing reports the background itself,
    // which then fails the comparison with the expected role colour.
    QRgb ink = background;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Strictly greater keeps the first of several equally distant pixels, so the result
            // does not depend on ties later in the scan.
            if (distance(pixel, background) > distance(ink, background))
                ink = pixel;
        }
    }
    return ink;
}

}  // namespace

// Each test opens windows through InProcessApp's startApp; init writes the fixture home before
// every test and cleanup closes the windows and restores the font and palette, so rows do not
// affect one another.
class ThemeTest : public QObject, testsupport::InProcessApp {
    Q_OBJECT

    QPalette original;

    // Each window as the program opens it, without its modal wait.
    QWidget* openWindow(const QString& window)
    {
        // Maps the data tables' window names to the singleton each window class hands out; an
        // unknown name yields nullptr, which the callers' QVERIFY reports as a failure.
        if (window == QLatin1String("main"))
            return MainWindow::instance();
        if (window == QLatin1String("about"))
            return AboutWindow::instance();
        if (window == QLatin1String("add"))
            return AddWindow::instance();
        if (window == QLatin1String("prefs"))
            return PrefsWindow::instance();
        if (window == QLatin1String("print"))
            return PrintWindow::instance();
        if (window == QLatin1String("message"))
            return NotifyBoxWindow::instance();
        return nullptr;
    }

    // The window's controls as its records made them: those of its client
    // area and of the group boxes in it.
    static QList<QWidget*> controlsOf(QWidget* window)
    {
        QList<QWidget*> controls;
        // Assumes every window named in openWindow is a platform::Window. Only named widgets whose
        // parent is the client area or a group box count, so inner widgets built by a control
        // itself are left out.
        QWidget* client = static_cast<platform::Window*>(window)->Client();
        for (QWidget* c : client->findChildren<QWidget*>()) {
            if (!c->objectName().isEmpty() && (c->parentWidget() == client || qobject_cast<QGroupBox*>(c->parentWidget())))
                controls << c;
        }
        return controls;
    }

    // Opens a window as the user sees it at the application's font now.
    QWidget* openAtFont(const QString& window, double points)
    {
        // Built from the font saved in initTestCase, so the family stays the same and only the
        // size changes; it must be set before startApp so the windows are laid out at that size.
        QFont font = originalFont;
        font.setPointSizeF(points);
        QApplication::setFont(font);
        startApp();
        QWidget* w = openWindow(window);
        // The main window is shown through showMainWindow so it is exposed; the other windows just
        // get show().
        if (w == MainWindow::instance())
            showMainWindow(Shown::Exposed);
        else if (w)
            w->show();
        return w;
    }

    // Why a control's text does not fit it, or an empty text when it does.
    static QString misfit(QWidget* c)
    {
        const QFontMetrics fm(c->font());
        QStyle* style = c->style();
        const QRect r = c->rect();
        auto wider = [&](const QString& text, int room) {
            // Each helper returns an empty string when the text fits, so the reasons can be
            // concatenated and an empty result means the control passes.
            const int need = fm.horizontalAdvance(text);
            return need > room ? QStringLiteral("\"%1\" needs %2 px of %3; ").arg(text).arg(need).arg(room) : QString();
        };
        auto taller = [&](int need, int room) {
            return need > room ? QStringLiteral("%1 px tall in %2; ").arg(need).arg(room) : QString();
        };
        QString why;
        if (auto* label = qobject_cast<platform::Label*>(c)) {
            const QStringList lines = label->text().split(QLatin1Char('\n'));
            if (label->LinePitch() > 0) {
                // Lines at a pitch: none may reach into the next.
                for (const QString& line : lines)
                    why += wider(line, r.width());
                // A pitch below the font's ascent plus descent lets the descenders of one line
                // touch the ascenders of the next.
                if (label->LinePitch() < fm.ascent() + fm.descent())
                    why += QStringLiteral("lines %1 px apart overlap; ").arg(label->LinePitch());
                // The first line needs the ascent, each further line one pitch, and the last line
                // its descent; with 3 lines, pitch 16, ascent 12 and descent 3 that is 12 + 32 + 3
                // = 47 px.
                why += taller(fm.ascent() + (int(lines.size()) - 1) * label->LinePitch() + fm.descent(), r.height());
            } else if (label->wordWrap()) {
                // The huge height leaves only the control's width to constrain the wrap, so the
                // returned height is what the wrapped text really needs.
                why += taller(fm.boundingRect(QRect(0, 0, r.width(), 100000), Qt::TextWordWrap, label->text()).height(),
                              r.height());
            } else {
                why += wider(label->text(), r.width()) + taller(fm.height(), r.height());
            }
        } else if (qobject_cast<QCheckBox*>(c) || qobject_cast<QRadioButton*>(c)) {
            const bool check = qobject_cast<QCheckBox*>(c);
            // The indicator and the gap after it take room from the control's width before the
            // caption is measured.
            const int indicator = style->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth,
                                                     nullptr, c);
            const int spacing = style->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing,
                                                   nullptr, c);
            why += wider(static_cast<QAbstractButton*>(c)->text(), r.width() - indicator - spacing)
                + taller(fm.height(), r.height());
        } else if (auto* button = qobject_cast<QPushButton*>(c)) {
            // The style's button margin is taken off both sides of the button before the caption
            // is measured.
            why += wider(button->text(), r.width() - 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, c))
                + taller(fm.height(), r.height());
        } else if (qobject_cast<QComboBox*>(c)) {
            // A combo box's text needs the font height plus the frame above and below it.
            why += taller(fm.height() + 2 * style->pixelMetric(QStyle::PM_ComboBoxFrameWidth, nullptr, c), r.height());
        } else if (auto* field = qobject_cast<QLineEdit*>(c)) {
            why += taller(field->sizeHint().height(), r.height());
        } else if (auto* search = qobject_cast<KxSearchField*>(c)) {
            // The inspector reads the field's private text rectangle fields; the text must fit
            // that rectangle's height and the rectangle must lie inside the field.
            const QRect text = KxSearchFieldInspector{*search}.textRect();
            why += taller(fm.height(), text.height());
            if (!r.contains(text))
                why += QStringLiteral("its text area leaves the field; ");
        } else if (auto* list = qobject_cast<platform::Listbox*>(c)) {
            why += taller(fm.height(), list->RowHeight());
            const QFontMetrics headings(list->header()->font());
            for (int column = 0; column < list->header()->count(); ++column) {
                // Hidden columns are skipped; any visible column narrower than 30 px is reported.
                if (!list->isColumnHidden(column) && list->header()->sectionSize(column) < 30)
                    why += QStringLiteral("column %1 is narrower than its layout; ").arg(column);
            }
            why += taller(headings.height(), list->header()->height());
        }
        return why;
    }

    QFont originalFont;
    // Shared by the data functions, so every test covers the same six windows.
    const QStringList windows{QStringLiteral("main"),  QStringLiteral("about"), QStringLiteral("add"),
                              QStringLiteral("prefs"), QStringLiteral("print"), QStringLiteral("message")};

private slots:
    void initTestCase()
    {
        // Saved once before any test so that cleanup can put the application back as it was.
        original = QApplication::palette();
        originalFont = QApplication::font();
    }

    // Each test starts from a fresh home holding the fixture and the preferences; the W and H in
    // prefs are the 680 x 450 the main window is expected to take.
    void init() { makeHome(fixture, prefs); }

    // Closes every platform window except the main window before tearDown, then restores the
    // palette and font that the next test builds on.
    void cleanup()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != MainWindow::instance() && qobject_cast<platform::Window*>(top))
                top->close();
        }
        tearDown();
        QApplication::setPalette(original);
        QApplication::setFont(originalFont);
    }

    // Every caption, line and text area of every window fits its control,
    // at the default font and at raised ones.
    void textsFitTheirControls_data()
    {
        // Six windows at three sizes give 18 rows; 9 pt is the default font in these tests and 12
        // and 15 pt are the raised ones.
        QTest::addColumn<QString>("window");
        QTest::addColumn<double>("points");
        for (const QString& window : windows) {
            for (double points : {9.0, 12.0, 15.0})
                QTest::addRow("%s at %g pt", qPrintable(window), points) << window << points;
        }
    }
    void textsFitTheirControls()
    {
        QFETCH(QString, window);
        QFETCH(double, points);
        QWidget* w = openAtFont(window, points);
        QVERIFY(w);
        // A long message is put in the message window so that the word-wrapped label is checked
        // with text that needs several lines.
        if (auto* message = qobject_cast<MessageWindowBase*>(w))
            message->stMsg()->setText(QStringLiteral("Please fill in the 'Description' and 'Shortcut' fields (Notes is optional)."));
        QStringList misfits;
        for (QWidget* c : controlsOf(w)) {
            const QString why = misfit(c);
            if (!why.isEmpty())
                misfits << c->objectName() + QStringLiteral(": ") + why;
        }
        // All misfits are joined into one failure message, so a single run lists every control
        // that does not fit.
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(QLatin1Char(' '))));
    }

    // At the default font (or a smaller one) each window is its layout, to
    // the pixel.
    void defaultFontKeepsTheLayout_data()
    {
        QTest::addColumn<double>("points");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("rect");
        // Eight rows at each of two sizes give 16 rows; 7 pt checks that a font below the default
        // does not shrink the layout.
        for (double points : {9.0, 7.0}) {
            const struct {
                const char* window;
                QSize client;
                const char* control;
                QRect rect;
            } rows[] = {
                // The main window takes its stored size, 680 x 450.
                {"main", {680, 450}, "Label1", {64, 13, 62, 20}},
                {"main", {680, 450}, "btnPrefs", {204, 432 - 22, 99, 20}},
                {"main", {680, 450}, "KxSearchField1", {388, 9, 272, 31}},
                {"about", {401, 228}, "btnOk", {160, 188, 80, 20}},
                {"add", {482, 284}, "edDescription", {96, 45, 306, 22}},
                {"prefs", {433, 143}, "cbShowOnStart", {20, 14, 288, 20}},
                {"print", {409, 185}, "rbSelected", {11, 36, 280, 20}},
                {"message", {387, 146}, "stMsg", {80, 14, 287, 80}},
            };
            for (const auto& row : rows) {
                QTest::addRow("%s %s at %g pt", row.window, row.control, points)
                    << points << QString::fromLatin1(row.window) << row.client << QString::fromLatin1(row.control)
                    << row.rect;
            }
        }
    }
    void defaultFontKeepsTheLayout()
    {
        QFETCH(double, points);
        QFETCH(QString, window);
        QFETCH(QSize, client);
        QFETCH(QString, control);
        QFETCH(QRect, rect);
        QWidget* w = openAtFont(window, points);
        QVERIFY(w);
        // A text scale of exactly 1.0 shows that the font at 9 pt or below leaves the layout
        // untouched.
        QCOMPARE(platform::TextScale(), 1.0);
        QCOMPARE(static_cast<platform::Window*>(w)->Client()->size(), client);
        auto* c = w->findChild<QWidget*>(control);
        QVERIFY(c);
        QCOMPARE(c->geometry(), rect);
        if (window == QLatin1String("about")) {
            // These labels set fixed pixel sizes, checked here at their unscaled values.
            QCOMPARE(w->findChild<QWidget*>(QStringLiteral("stProgramName"))->font().pixelSize(), 14);
            QCOMPARE(w->findChild<QWidget*>(QStringLiteral("stVersion"))->font().pixelSize(), 12);
        }
        if (window == QLatin1String("main")) {
            // The line pitch and row height at the default font; the raised-font test expects
            // these same numbers scaled.
            QCOMPARE(w->findChild<platform::Label*>(QStringLiteral("Label3"))->LinePitch(), 16);
            QCOMPARE(w->findChild<platform::Listbox*>()->RowHeight(), 20);
        }
    }

    // A raised font grows every window, each control, the fonts of fixed
    // size and the main window's stored size by the same ratio, the font's
    // height over the layout's: the proportions stay.
    void raisedFontGrowsEveryWindowByOneRatio_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<double>("points");
        for (const QString& window : windows) {
            for (double points : {12.0, 15.0})
                QTest::addRow("%s at %g pt", qPrintable(window), points) << window << points;
        }
    }
    void raisedFontGrowsEveryWindowByOneRatio()
    {
        QFETCH(QString, window);
        QFETCH(double, points);
        QMap<QString, QRect> before;
        QMap<QString, int> pixelSizes;
        QSize client;
        {
            // The first pass at the default 9 pt records each control's geometry and pixel size as
            // the baseline to scale from.
            QWidget* w = openAtFont(window, 9);
            QVERIFY(w);
            client = static_cast<platform::Window*>(w)->Client()->size();
            for (QWidget* c : controlsOf(w)) {
                before[c->objectName()] = c->geometry();
                pixelSizes[c->objectName()] = c->font().pixelSize();
            }
        }
        // cleanup and init are called by hand so the second opening starts from a fresh home and
        // the saved font, as a new test would.
        cleanup();
        init();

        QWidget* w = openAtFont(window, points);
        QVERIFY(w);
        const double ratio = platform::TextScale();
        // The font's height grows about as its size does.
        QVERIFY2(std::abs(ratio - points / 9) < 0.05, qPrintable(QString::number(ratio)));
        // One pixel of slack on every edge allows for rounding when each coordinate is scaled on
        // its own.
        auto near = [](QRect a, QRect b) {
            return std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1
                && std::abs(a.right() - b.right()) <= 1 && std::abs(a.bottom() - b.bottom()) <= 1;
        };
        QCOMPARE(static_cast<platform::Window*>(w)->Client()->size(), platform::Scaled(client, ratio));
        const QList<QWidget*> controls = controlsOf(w);
        // The same number of controls on both passes means none has disappeared or been added at
        // the raised font.
        QCOMPARE(controls.size(), before.size());
        for (QWidget* c : controls) {
            const QRect expected = platform::Scaled(before.value(c->objectName()), ratio);
            QVERIFY2(near(c->geometry(), expected),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5, expected %6,%7 %8x%9")
                                    .arg(c->objectName())
                                    .arg(c->x()).arg(c->y()).arg(c->width()).arg(c->height())
                                    .arg(expected.x()).arg(expected.y()).arg(expected.width()).arg(expected.height())));
            // pixelSize() is -1 for fonts given in points, so only fonts set in pixels are
            // compared.
            if (pixelSizes.value(c->objectName()) > 0)
                QCOMPARE(c->font().pixelSize(), platform::Scaled(pixelSizes.value(c->objectName()), ratio));
        }
        if (window == QLatin1String("main")) {
            QCOMPARE(w->findChild<platform::Label*>(QStringLiteral("Label3"))->LinePitch(), platform::Scaled(16, ratio));
            QCOMPARE(w->findChild<platform::Listbox*>()->RowHeight(), platform::Scaled(20, ratio));
        }
    }

    void labelsFollowTheTheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("role");
        const struct {
            const char* window;
            const char* label;
            QPalette::ColorRole role;
        } labels[] = {
            {"main", "Label1", QPalette::WindowText},       {"main", "Label2", QPalette::WindowText},
            {"main", "Label3", QPalette::WindowText},       {"about", "stProgramName", QPalette::WindowText},
            {"about", "stVersion", QPalette::WindowText},   {"about", "stCopyright", QPalette::WindowText},
            {"about", "stEmail", QPalette::Link},           {"about", "stURL", QPalette::Link},
            {"add", "Label1", QPalette::WindowText},        {"add", "stMsg", QPalette::WindowText},
            {"print", "Label1", QPalette::WindowText},      {"message", "stMsg", QPalette::WindowText},
        };
        for (bool dark : {false, true}) {
            for (const auto& l : labels) {
                QTest::addRow("%s %s %s", dark ? "dark" : "light", l.window, l.label)
                    << dark << QString::fromLatin1(l.window) << QString::fromLatin1(l.label) << int(l.role);
            }
        }
    }
    void labelsFollowTheTheme()
    {
        QFETCH(bool, dark);
        QFETCH(QString, window);
        QFETCH(QString, label);
        QFETCH(int, role);
        const QPalette palette = themePalette(dark);
        // The palette is set before startApp so the windows are created under the theme being
        // tested.
        QApplication::setPalette(palette);
        startApp();

        QWidget* w = openWindow(window);
        QVERIFY(w);
        auto* text = w->findChild<platform::Label*>(label);
        QVERIFY(text);
        // A label with no text would draw no ink, so inkOf would return the background and the
        // check would say nothing.
        QVERIFY(!text->text().isEmpty());
        // Label ink is found against the Active Window colour, the background the theme gives
        // windows.
        const QRgb background = palette.color(QPalette::Active, QPalette::Window).rgb();
        const QRgb expected = palette.color(QPalette::Active, QPalette::ColorRole(role)).rgb();
        const QRgb ink = inkOf(text, background);
        // A distance under 60 leaves room for antialiasing and rounding while still telling the
        // light and dark inks apart.
        QVERIFY2(distance(ink, expected) < 60,
                 qPrintable(QStringLiteral("ink %1, expected %2")
                                .arg(QColor(ink).name(), QColor(expected).name())));
    }
};

// QTEST_MAIN creates the application object that the tests need for widgets, fonts and palettes.
QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
