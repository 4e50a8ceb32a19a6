// The bundle's pictures: every one loads, loads once, and is tried again while
// it is missing.
#include "app/Pictures.h"
#include "platform/TestSeams.h"
#include "platform/widgets/Picture.h"
#include "tests/support/TempHome.h"

#include <QFile>
#include <QTest>

class PicturesTest : public QObject {
    Q_OBJECT

private slots:
    void init() { platform::TestSeams::ForgetBundlePictures(); }

    void everyPictureLoadsAtItsSize_data()
    {
        QTest::addColumn<void*>("accessor");
        QTest::addColumn<QSize>("size");
        auto row = [](const char* name, QImage (*f)(), QSize size) {
            QTest::newRow(name) << reinterpret_cast<void*>(f) << size;
        };
        row("Exclaim48", Exclaim48, {48, 48});
        row("Error48", Error48, {48, 48});
        row("SearchPulldown", SearchPulldown, {19, 42});
        row("SearchPulldownMask", SearchPulldownMask, {19, 42});
        row("SearchWell", SearchWell, {30, 93});
        row("SearchWellMask", SearchWellMask, {30, 93});
        row("StopIconMask", StopIconMask, {39, 13});
        row("App48", App48, {48, 48});
        row("App16", App16, {16, 16});
        row("App16bw", App16bw, {16, 16});
        row("prefs32", prefs32, {32, 32});
        row("user_add_48", user_add_48, {48, 48});
        row("print48", print48, {48, 48});
        row("App32", App32, {32, 32});
        row("App20", App20, {20, 20});
        row("App20bw", App20bw, {20, 20});
        row("App22", App22, {22, 22});
        row("App22bw", App22bw, {22, 22});
        row("App24", App24, {24, 24});
        row("App24bw", App24bw, {24, 24});
        row("App32bw", App32bw, {32, 32});
        row("App48bw", App48bw, {48, 48});
    }
    void everyPictureLoadsAtItsSize()
    {
        QFETCH(void*, accessor);
        QFETCH(QSize, size);
        testsupport::AppFolder folder;
        const QImage picture = reinterpret_cast<QImage (*)()>(accessor)();
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.deviceIndependentSize().toSize(), size);
    }

    void cacheLoadsOnceAndRetriesWhileMissing()
    {
        testsupport::AppFolder folder;
        const QString file = folder.resources() + QStringLiteral("/print48.png");
        const QByteArray content = testsupport::readFile(file);
        QVERIFY(QFile::remove(file));
        QVERIFY(print48().isNull());
        QVERIFY(print48().isNull());

        // Put in place later in the run: the next call loads it.
        QVERIFY(testsupport::writeFile(file, content));
        const QImage loaded = print48();
        QVERIFY(!loaded.isNull());

        // Replaced or removed after loading: the loaded picture stays.
        QImage other(48, 48, QImage::Format_ARGB32);
        other.fill(Qt::red);
        QVERIFY(other.save(file, "PNG"));
        QCOMPARE(print48(), loaded);
        QVERIFY(QFile::remove(file));
        QCOMPARE(print48(), loaded);
    }

    void unreadableFileGivesNoPicture()
    {
        testsupport::AppFolder folder;
        QVERIFY(testsupport::writeFile(folder.resources() + QStringLiteral("/App16.png"), "not an image"));
        QVERIFY(App16().isNull());
    }

    void maskSetsTheAlpha()
    {
        QImage picture(3, 1, QImage::Format_RGB32);
        picture.fill(QColor(10, 20, 30));
        QImage mask(3, 1, QImage::Format_Grayscale8);
        mask.setPixel(0, 0, qRgb(0, 0, 0));
        mask.setPixel(1, 0, qRgb(255, 255, 255));
        mask.setPixel(2, 0, qRgb(128, 128, 128));
        const QImage masked = platform::ApplyMask(picture, mask).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(qAlpha(masked.pixel(0, 0)), 255);
        QCOMPARE(qAlpha(masked.pixel(1, 0)), 0);
        QCOMPARE(qAlpha(masked.pixel(2, 0)), 127);
        QCOMPARE(qRed(masked.pixel(0, 0)), 10);
    }
};

QTEST_MAIN(PicturesTest)
#include "tst_pictures.moc"
