// Renders the program's pictures from their SVG sources, as listed in a
// manifest (see Resources/icons/icons.txt for its format).
//
//   render_icons MANIFEST SOURCE_DIR OUTPUT_DIR

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QRgba64>
#include <QString>
#include <QStringList>
#include <QSvgRenderer>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

enum class Mode {
    Alpha,   // colour with alpha: icons
    Opaque,  // colour without alpha, for a picture that has a separate mask
    Mask,    // greyscale: black opaque, white transparent
};

struct Job {
    QString output;
    QString source;
    int width = 0;
    int height = 0;
    Mode mode = Mode::Alpha;
    int line = 0;
};

// Set by the message handler: the SVG module reports a reference it cannot
// resolve only as a warning, and a silently dropped fill must not reach the
// program.
bool g_svgComplained = false;

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg && context.category
        && QByteArray(context.category).startsWith("qt.svg"))
        g_svgComplained = true;
    std::fprintf(stderr, "render_icons: %s\n", qPrintable(msg));
}

void fail(const QString &message)
{
    std::fprintf(stderr, "render_icons: %s\n", qPrintable(message));
}

bool parseManifest(const QString &path, std::vector<Job> &jobs)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fail(QStringLiteral("cannot read %1").arg(path));
        return false;
    }
    QTextStream in(&file);
    int lineNo = 0;
    bool ok = true;
    while (!in.atEnd()) {
        ++lineNo;
        QString line = in.readLine();
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        const QStringList f = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.isEmpty())
            continue;
        const QString where = QStringLiteral("%1:%2: ").arg(path).arg(lineNo);
        if (f.size() < 4) {
            fail(where + QStringLiteral("expected NAME SOURCE WIDTH HEIGHT [FLAGS]"));
            ok = false;
            continue;
        }
        Job job;
        job.output = f[0];
        job.source = f[1];
        job.line = lineNo;
        bool wOk = false, hOk = false;
        job.width = f[2].toInt(&wOk);
        job.height = f[3].toInt(&hOk);
        if (!wOk || !hOk || job.width <= 0 || job.height <= 0) {
            fail(where + QStringLiteral("bad size %1 x %2").arg(f[2], f[3]));
            ok = false;
            continue;
        }
        QString source2x;
        bool want2x = false;
        for (qsizetype i = 4; i < f.size(); ++i) {
            const QString &flag = f[i];
            if (flag == QLatin1String("alpha"))
                job.mode = Mode::Alpha;
            else if (flag == QLatin1String("opaque"))
                job.mode = Mode::Opaque;
            else if (flag == QLatin1String("mask"))
                job.mode = Mode::Mask;
            else if (flag == QLatin1String("2x"))
                want2x = true;
            else if (flag.startsWith(QLatin1String("2x="))) {
                want2x = true;
                source2x = flag.mid(3);
            } else {
                fail(where + QStringLiteral("unknown flag %1").arg(flag));
                ok = false;
            }
        }
        jobs.push_back(job);
        if (want2x) {
            const qsizetype dot = job.output.lastIndexOf(QLatin1Char('.'));
            Job big = job;
            big.output = dot < 0 ? job.output + QLatin1String("@2x")
                                 : job.output.left(dot) + QLatin1String("@2x") + job.output.mid(dot);
            if (!source2x.isEmpty())
                big.source = source2x;
            big.width *= 2;
            big.height *= 2;
            jobs.push_back(big);
        }
    }
    return ok;
}

// The opaque version of `img` (16 bits per channel, not premultiplied): every
// pixel keeps its own colour, and every fully transparent one takes the
// average colour of its nearest drawn neighbours, ring by ring (weighted by
// their coverage; a filled pixel counts as fully covered for the next ring),
// so that smoothing or a slightly different mask never pulls in a colour
// from outside the shape.
QImage opaqueWithBledColours(const QImage &img)
{
    const int w = img.width(), h = img.height();
    std::vector<QRgba64> px(size_t(w) * h);
    bool any = false;
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgba64 *>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            px[size_t(y) * w + x] = row[x];
            any = any || row[x].alpha() != 0;
        }
    }
    QImage out(w, h, QImage::Format_RGB32);
    if (!any) {
        out.fill(Qt::white);
        return out;
    }
    for (;;) {
        std::vector<std::pair<size_t, QRgba64>> ring;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (px[size_t(y) * w + x].alpha() != 0)
                    continue;
                double r = 0, g = 0, b = 0, n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                            continue;
                        const QRgba64 c = px[size_t(ny) * w + nx];
                        const double a = c.alpha();
                        r += c.red() * a, g += c.green() * a, b += c.blue() * a, n += a;
                    }
                if (n > 0)
                    ring.push_back({size_t(y) * w + x,
                                    QRgba64::fromRgba64(quint16(r / n + 0.5), quint16(g / n + 0.5),
                                                        quint16(b / n + 0.5), 0xffff)});
            }
        }
        if (ring.empty())
            break;
        for (const auto &[i, c] : ring)
            px[i] = c;
    }
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = px[size_t(y) * w + x].toArgb32() | 0xff000000u;
    }
    return out;
}

bool render(const Job &job, const QString &sourceDir, const QString &outputDir)
{
    const QString where = QStringLiteral("%1 (manifest line %2): ").arg(job.output).arg(job.line);
    const QString sourcePath = sourceDir + QLatin1Char('/') + job.source;
    // Text would need a font, and fonts differ from one build machine to
    // the next; letters are drawn as paths instead.
    QFile file(sourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(where + QStringLiteral("cannot read %1").arg(sourcePath));
        return false;
    }
    const QByteArray data = file.readAll();
    if (data.contains("<text")) {
        fail(where + QStringLiteral("%1 has text: draw letters as paths").arg(job.source));
        return false;
    }
    g_svgComplained = false;
    QSvgRenderer svg(data);
    if (!svg.isValid()) {
        fail(where + QStringLiteral("cannot load %1").arg(sourcePath));
        return false;
    }
    // A size that does not keep the drawing's proportions is a typo, not a wish.
    const QRectF box = svg.viewBoxF();
    if (std::abs(box.width() * job.height - box.height() * job.width) > 1e-6 * job.width * job.height) {
        fail(where + QStringLiteral("%1 x %2 does not match the view box %3 x %4 of %5")
                         .arg(job.width).arg(job.height).arg(box.width()).arg(box.height()).arg(job.source));
        return false;
    }

    // Sixteen bits per channel, so that the colour of a faint edge pixel
    // survives taking the alpha out of it.
    QImage img(job.width, job.height, QImage::Format_RGBA64_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(0, 0, job.width, job.height));
    }
    if (g_svgComplained) {
        fail(where + QStringLiteral("%1 uses something the renderer cannot draw").arg(job.source));
        return false;
    }
    img.convertTo(QImage::Format_RGBA64);

    QImage out;
    switch (job.mode) {
    case Mode::Alpha:
        out = img.convertToFormat(QImage::Format_ARGB32);
        break;
    case Mode::Opaque:
        out = opaqueWithBledColours(img);
        break;
    case Mode::Mask:
        out = QImage(job.width, job.height, QImage::Format_Grayscale8);
        for (int y = 0; y < job.height; ++y) {
            const auto *src = reinterpret_cast<const QRgba64 *>(img.constScanLine(y));
            uchar *dst = out.scanLine(y);
            for (int x = 0; x < job.width; ++x)
                dst[x] = uchar(255 - src[x].alpha8());
        }
        break;
    }

    // The name's suffix need not say PNG (the search field's pictures are
    // named "*.pict"), so the format is given explicitly.
    const QString outPath = outputDir + QLatin1Char('/') + job.output;
    if (!out.save(outPath, "PNG")) {
        fail(where + QStringLiteral("cannot write %1").arg(outPath));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(messageHandler);
    if (argc != 4) {
        fail(QStringLiteral("usage: render_icons MANIFEST SOURCE_DIR OUTPUT_DIR"));
        return 2;
    }
    const QString manifest = QString::fromLocal8Bit(argv[1]);
    const QString sourceDir = QString::fromLocal8Bit(argv[2]);
    const QString outputDir = QString::fromLocal8Bit(argv[3]);
    std::vector<Job> jobs;
    if (!parseManifest(manifest, jobs))
        return 1;
    bool ok = true;
    for (const Job &job : jobs)
        ok = render(job, sourceDir, outputDir) && ok;
    return ok ? 0 : 1;
}
