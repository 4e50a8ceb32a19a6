// The message windows, through the real windows as a user sees them.
#include "app/Globals.h"
#include "app/NotifyWindow.h"
#include "app/Pictures.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/TempHome.h"

#include <QPointer>
#include <QTest>
#include <functional>
#include <utility>

using testsupport::ModalAnswerer;

class MessagesTest : public QObject {
    Q_OBJECT

    testsupport::AppFolder folder;

private slots:
    void eachRoutineShowsItsPictureAndText_data()
    {
        QTest::addColumn<int>("routine");
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("key");
        for (const auto& [name, key] : {std::pair{"Return", Qt::Key_Return}, std::pair{"Escape", Qt::Key_Escape}}) {
            QTest::addRow("InfoBox, %s", name) << 0 << "NotifyBoxWindow" << false << int(key);
            QTest::addRow("InfoMsg, %s", name) << 1 << "NotifyWindow" << false << int(key);
            QTest::addRow("ErrorMsg, %s", name) << 2 << "NotifyWindow" << true << int(key);
            QTest::addRow("ErrorBox, %s", name) << 3 << "NotifyBoxWindow" << true << int(key);
        }
    }
    void eachRoutineShowsItsPictureAndText()
    {
        QFETCH(int, routine);
        QFETCH(QString, windowClass);
        QFETCH(bool, error);
        QFETCH(int, key);
        const std::function<void(const QString&)> routines[] = {Globals::InfoBox, Globals::InfoMsg,
                                                                Globals::ErrorMsg, Globals::ErrorBox};
        const QString text = QStringLiteral("Something to say");
        bool returned = false;
        bool checked = false;

        ModalAnswerer answerer;
        answerer.setAnswer([&](QWidget* w) {
            auto* window = qobject_cast<MessageWindowBase*>(w);
            QVERIFY(window);
            QCOMPARE(window->windowTitle(), QStringLiteral("Skeldrake"));
            QCOMPARE(window->stMsg()->text(), text);
            const QImage expected = error ? Error48() : Exclaim48();
            QVERIFY(!expected.isNull());
            QCOMPARE(window->Canvas1()->Backdrop(), expected);
            QCOMPARE(window->size(), QSize(387, 146));
            QVERIFY(!(window->windowFlags() & Qt::WindowCloseButtonHint));

            // Return and Escape each answer as OK does.
            QVERIFY(!returned);
            QTest::keyClick(window, Qt::Key(key));
            checked = !window->isVisible();
            if (!checked)
                ModalAnswerer::press(window, QStringLiteral("btnOk"));
        });
        routines[routine](text);
        returned = true;
        QVERIFY(checked);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].className, windowClass);
        QVERIFY(answerer.seen[0].applicationModal);
    }

    void twoMessagesGetTwoFreshWindows()
    {
        ModalAnswerer answerer;
        QList<QPointer<QWidget>> windows;
        answerer.setAnswer([&](QWidget* w) {
            windows << w;
            ModalAnswerer::press(w, QStringLiteral("btnOk"));
        });
        Globals::ErrorBox(QStringLiteral("first"));
        Globals::ErrorBox(QStringLiteral("second"));
        QCOMPARE(answerer.seen.size(), 2);
        QVERIFY(answerer.seen[0].texts.contains(QStringLiteral("first")));
        QVERIFY(answerer.seen[1].texts.contains(QStringLiteral("second")));
        QVERIFY(!answerer.seen[1].texts.contains(QStringLiteral("first")));
        // OK ended the first window before the second came.
        QVERIFY(windows[0].isNull());
        QTRY_VERIFY(windows[1].isNull());
    }

    // A long text wraps and is cut at the label's edge; the window keeps its
    // size, and a line end starts a new line.
    void longTextIsCutNotGrown()
    {
        ModalAnswerer answerer;
        QString long_;
        for (int i = 0; i < 60; ++i)
            long_ += QStringLiteral("word%1 ").arg(i);
        answerer.setAnswer([&](QWidget* w) {
            auto* window = qobject_cast<MessageWindowBase*>(w);
            QCOMPARE(window->stMsg()->geometry(), QRect(80, 14, 287, 80));
            QCOMPARE(window->size(), QSize(387, 146));
            QVERIFY(window->stMsg()->wordWrap());
            ModalAnswerer::press(w, QStringLiteral("btnOk"));
        });
        Globals::InfoMsg(long_ + QStringLiteral("\nsecond line"));
        QCOMPARE(answerer.seen.size(), 1);
    }
};

QTEST_MAIN(MessagesTest)
#include "tst_messages.moc"
