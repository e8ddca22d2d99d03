/*
 * Reads a PDF back through the poppler-utils command-line tools so tests can check what was
 * printed. runPoppler is the one launch point: it turns a tool missing from PATH, a timeout, a
 * crash or a non-zero exit into ok false with a reason. The readers copy that ok and reason out
 * through their pointer arguments. readPdfWords parses the -bbox output into words with twip
 * boxes, rasterisePdfPage renders one page to a QImage, and inkBox finds the dark area of such an
 * image.
 */
#include "printing/support/pdfreadback.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace zp::printing::testing {

ToolResult runPoppler(const QString &tool, const QStringList &arguments) {
    ToolResult result;
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
        result.output = tool + QStringLiteral(" not found: install the Debian package poppler-utils");
        return result;
    }
    QProcess process;
    process.start(tool, arguments);
    // Waits at most 60 seconds; a timeout, an abnormal exit or any non-zero exit code all count as
    // failure, reported with the tool's standard error.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        result.output = tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }
    result.ok = true;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

std::vector<PdfWord> readPdfWords(const QString &path, bool *ok, QString *reason) {
    std::vector<PdfWord> words;
    const ToolResult r = runPoppler(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    *ok = r.ok;
    if (!r.ok) {
        *reason = r.output;
        return words;
    }
    // One pattern matches both page openings and word elements in document order, so a running
    // counter can give each word its page: the first page tag makes it 1.
    static const QRegularExpression tag(QStringLiteral("<page [^>]*>|<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
                                                       "xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    int page = 0;
    for (auto it = tag.globalMatch(r.output); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        PdfWord w;
        w.page = page;
        // The coordinates come in points and are multiplied by 20 to give twips, so a word with
        // xMin 72 starts at 1440; &amp; is turned back into &.
        w.text = m.captured(5).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        w.box = QRectF(QPointF(m.captured(1).toDouble() * 20, m.captured(2).toDouble() * 20),
                       QPointF(m.captured(3).toDouble() * 20, m.captured(4).toDouble() * 20));
        words.push_back(w);
    }
    return words;
}

QString readPdfText(const QString &path, bool *ok, QString *reason) {
    const ToolResult r =
        runPoppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    *ok = r.ok;
    if (!r.ok)
        *reason = r.output;
    // On failure the returned text is the same message that was written to reason.
    return r.output;
}

QImage rasterisePdfPage(const QString &path, int page, int dpi, bool *ok, QString *reason) {
    // The temporary directory and the PNG in it are removed when dir goes out of scope, so the
    // image must be loaded into memory before returning.
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    // Setting -f and -l to the same page renders only that page, and -singlefile makes pdftoppm
    // write base.png with no page-number suffix.
    const ToolResult r =
        runPoppler(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                                QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                QString::number(page), QStringLiteral("-singlefile"), path, base});
    *ok = r.ok;
    if (!r.ok) {
        *reason = r.output;
        return QImage();
    }
    QImage image(base + QStringLiteral(".png"));
    // A run that exits cleanly but leaves no readable PNG is still reported as failure.
    if (image.isNull()) {
        *ok = false;
        *reason = QStringLiteral("pdftoppm wrote no image");
    }
    return image;
}

QRect inkBox(const QImage &image, int threshold) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // Left and top start at the far edges and right and bottom at -1, so the first dark pixel sets
    // all four; if no pixel is darker than threshold, right stays -1 and an empty QRect is
    // returned.
    int left = grey.width(), top = grey.height(), right = -1, bottom = -1;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            if (line[x] < threshold) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // A QRect built from two points includes both corners, so a single dark pixel at (3, 5) gives
    // a 1x1 rectangle.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace zp::printing::testing
