// The windows' labels under light and dark desktop themes: text the layouts
// call black is drawn in the palette's window-text colour, links in its link
// colour, so a dark theme stays readable.
#include "app/NotifyWindow.h"
#include "platform/widgets/Controls.h"
#include "tests/support/InProcessApp.h"
#include "windows/AboutWindow.h"
#include "windows/AddWindow.h"
#include "windows/MainWindow.h"
#include "windows/PrintWindow.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QTest>
#include <cstdlib>
#include <memory>

namespace {

const QByteArray fixture = "[Dock\n>Alpha\n:⌘A\n^True\n?\n";
const QByteArray prefs = "X=-1\nY=-1\nW=680\nH=450\nShowOnStart=False\nAutoStart=True\nColourIcon=True\nFilter=0\nIdx=-1\nPrint=0\n";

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

int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The colour of a label's ink: of the pixels it draws, the one farthest from
// its background. Glyph stems cover whole pixels, so that is the pen colour.
QRgb inkOf(QWidget* label, QRgb background)
{
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRgb ink = background;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (distance(pixel, background) > distance(ink, background))
                ink = pixel;
        }
    }
    return ink;
}

}  // namespace

class ThemeTest : public QObject, testsupport::InProcessApp {
    Q_OBJECT

    QPalette original;

    // Each window as the program opens it, without its modal wait.
    QWidget* openWindow(const QString& window)
    {
        if (window == QLatin1String("main"))
            return MainWindow::instance();
        if (window == QLatin1String("about"))
            return AboutWindow::instance();
        if (window == QLatin1String("add"))
            return AddWindow::instance();
        if (window == QLatin1String("print"))
            return PrintWindow::instance();
        if (window == QLatin1String("message"))
            return NotifyBoxWindow::instance();
        return nullptr;
    }

private slots:
    void initTestCase() { original = QApplication::palette(); }

    void init() { makeHome(fixture, prefs); }

    void cleanup()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != MainWindow::instance() && qobject_cast<platform::Window*>(top))
                top->close();
        }
        tearDown();
        QApplication::setPalette(original);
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
        QApplication::setPalette(palette);
        startApp();

        QWidget* w = openWindow(window);
        QVERIFY(w);
        auto* text = w->findChild<platform::Label*>(label);
        QVERIFY(text);
        QVERIFY(!text->text().isEmpty());
        const QRgb background = palette.color(QPalette::Active, QPalette::Window).rgb();
        const QRgb expected = palette.color(QPalette::Active, QPalette::ColorRole(role)).rgb();
        const QRgb ink = inkOf(text, background);
        QVERIFY2(distance(ink, expected) < 60,
                 qPrintable(QStringLiteral("ink %1, expected %2")
                                .arg(QColor(ink).name(), QColor(expected).name())));
    }
};

QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
