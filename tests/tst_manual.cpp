// The manual generator's page layout, on sources made to hit its weak spots,
// read back from the PDF with pdftotext.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

// Runs a program to its end and returns what it wrote, or nothing when it failed.
std::optional<QString> run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s: %s", qPrintable(program), process.readAllStandardError().constData());
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

class ManualTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // The PDF made from the Markdown source, or an empty path.
    QString make(const QString& markdown)
    {
        const QString source = dir.filePath(QStringLiteral("help.md"));
        const QString pdf = dir.filePath(QStringLiteral("help.pdf"));
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(markdown.toUtf8()) < 0)
            return {};
        file.close();
        QFile::remove(pdf);
        if (!run(QStringLiteral(SKELDRAKE_MAKE_MANUAL), {source, pdf, QStringLiteral("1.00")}))
            return {};
        return pdf;
    }

private slots:
    // A line may not end inside a path: the same path after ever more words
    // meets the line's end at every one of its characters once.
    void pathsStayOnOneLine()
    {
        const QString path = QStringLiteral("$XDG_CONFIG_HOME/autostart/skeldrake.desktop");
        QString markdown = QStringLiteral("## Paths\n\n");
        for (int words = 1; words <= 24; ++words)
            markdown += QStringLiteral("word ").repeated(words) + QLatin1Char('`') + path + QStringLiteral("` ends it.\n\n");
        const QString pdf = make(markdown);
        QVERIFY(!pdf.isEmpty());
        const std::optional<QString> text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text);
        QCOMPARE(text->count(path), 24);
    }

    // The body font has no ⎋; the fallback's glyph is drawn at about the size
    // of a small letter, so the symbol is set larger than the text around it.
    void escapeSymbolAtTextSize()
    {
        const QString pdf = make(QStringLiteral("## Keys\n\nPress H then ⎋ then H.\n"));
        QVERIFY(!pdf.isEmpty());
        const std::optional<QString> boxes =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        QVERIFY(boxes);
        static const QRegularExpression wordTag(
            QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
        double letter = 0, symbol = 0;
        for (auto it = wordTag.globalMatch(*boxes); it.hasNext();) {
            const QRegularExpressionMatch word = it.next();
            const double height = word.captured(2).toDouble() - word.captured(1).toDouble();
            if (word.captured(3) == QLatin1String("H"))
                letter = height;
            else if (word.captured(3) == QStringLiteral("⎋"))
                symbol = height;
        }
        QVERIFY(letter > 0);
        QVERIFY2(symbol > letter * 1.2, qPrintable(QStringLiteral("%1 against %2").arg(symbol).arg(letter)));
    }

    // A table that does not fit on the rest of its page starts there all the
    // same and goes on on the next: no page but the last ends with a gap
    // taller than a heading and a few lines would leave.
    void tablesFlowOnToTheNextPage()
    {
        QString markdown = QStringLiteral("## Tables\n\n");
        for (int table = 1; table <= 12; ++table) {
            markdown += QStringLiteral("Some words that move the table further down the page. ").repeated(table * 2)
                        + QStringLiteral("\n\n| Key | What it does |\n|---|---|\n");
            for (int row = 1; row <= 8; ++row)
                markdown += QStringLiteral("| K%1 | row %1 of table %2 |\n").arg(row).arg(table);
            markdown += QLatin1Char('\n');
        }
        const QString pdf = make(markdown);
        QVERIFY(!pdf.isEmpty());
        const std::optional<QString> boxes =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        QVERIFY(boxes);

        // In points: the text area ends 24 mm above the paper's edge, the
        // footer below it.
        constexpr double mm = 72 / 25.4;
        const double textBottomFromEdge = 24 * mm, allowedGap = 40 * mm;
        static const QRegularExpression pageTag(QStringLiteral("<page width=\"[0-9.]+\" height=\"([0-9.]+)\">"));
        static const QRegularExpression wordTag(QStringLiteral("<word [^>]*yMax=\"([0-9.]+)\""));
        const QStringList pages = boxes->split(QStringLiteral("</page>"), Qt::SkipEmptyParts);
        QStringList gaps;
        int pageCount = 0;
        for (const QString& page : pages) {
            const QRegularExpressionMatch size = pageTag.match(page);
            if (!size.hasMatch())
                continue;
            ++pageCount;
            const double textBottom = size.captured(1).toDouble() - textBottomFromEdge;
            double lowest = 0;
            for (auto it = wordTag.globalMatch(page); it.hasNext();) {
                const double y = it.next().captured(1).toDouble();
                if (y <= textBottom)
                    lowest = std::max(lowest, y);
            }
            if (textBottom - lowest > allowedGap)
                gaps << QStringLiteral("page %1: %2 mm").arg(pageCount).arg((textBottom - lowest) / mm, 0, 'f', 0);
        }
        QVERIFY(pageCount >= 4);
        if (!gaps.isEmpty() && gaps.last().startsWith(QStringLiteral("page %1:").arg(pageCount)))
            gaps.removeLast();  // the last page ends where the text does
        QVERIFY2(gaps.isEmpty(), qPrintable(gaps.join(QLatin1String(", "))));
    }
};

QTEST_GUILESS_MAIN(ManualTest)
#include "tst_manual.moc"
