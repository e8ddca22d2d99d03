#pragma once
// Reads PDFs back with poppler-utils (pdftotext, pdftoppm, pdfimages). When a
// tool is missing the calling test fails, naming the package.

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

namespace zp::printing::testing {

struct PdfWord {
    int page = 0; // 1-based
    QString text;
    QRectF box; // in twips (20 to the point), from the page's top-left corner
};

// Runs a poppler tool; ok false (and output the reason) when it cannot run.
struct ToolResult {
    bool ok = false;
    QString output;
};
ToolResult runPoppler(const QString &tool, const QStringList &arguments);

// Every word of the PDF, page by page (pdftotext -bbox). Empty with ok false on failure.
std::vector<PdfWord> readPdfWords(const QString &path, bool *ok, QString *reason);
// The text of the PDF, laid out (pdftotext -layout).
QString readPdfText(const QString &path, bool *ok, QString *reason);
// One page rasterised at dpi (pdftoppm).
QImage rasterisePdfPage(const QString &path, int page, int dpi, bool *ok, QString *reason);

// The bounding box of the pixels darker than the threshold (grey 0..255).
QRect inkBox(const QImage &image, int threshold = 160);

} // namespace zp::printing::testing
