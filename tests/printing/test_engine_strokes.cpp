// Thin lines look the same on every device: a dashed, a dotted and a solid
// hairline give the same number of dashes in the view's image, in a PDF file
// and through a PDF-format QPrinter (both read back with pdftoppm); a found
// text's mark shows on screen at actual size.

#include "printing/engine/displaylistengine.h"
#include "printing/engine/renderpage.h"
#include "printing/support/pdfreadback.h"

#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace zp::printing;
using namespace zp::printing::testing;

namespace {

// Lines 7200 twips long from x 1440, each at a pixel's centre at 96 dpi.
constexpr double LineLeft = 1440, LineLength = 7200;
struct Stroke {
    const char *what;
    int style;
    double y;
    int dashes; // expected along the line
};
constexpr Stroke Strokes[] = {
    {"dashed", pen::Dash, 15 * 60 + 7.5, int(LineLength / (6 * HairlineDashUnit))},
    {"dotted", pen::Dot, 15 * 90 + 7.5, int(LineLength / (3 * HairlineDashUnit))},
    {"solid", pen::Solid, 15 * 120 + 7.5, 1},
};
const QString Found = QStringLiteral("Total a pagar");

// One small page: the three lines and a text whose hit is marked as the find dialog marks it.
void buildPage(DisplayListEngine &e) {
    e.setPageWidth(10080);
    e.setPageHeight(4320);
    e.startDoc();
    for (const Stroke &s : Strokes) {
        e.setPenStyle(s.style);
        e.setPenWidth(0);
        e.drawLine(LineLeft, s.y, LineLeft + LineLength, s.y);
    }
    e.setPenStyle(pen::Solid);
    e.setFontName(QStringLiteral("Arial"));
    e.setFontSize(14);
    e.textBox(Found, 1440, 2700, 6000, 400, false);
    e.endDoc();
    ASSERT_EQ(e.find(Found, false, 1, 1, QVariant()), 1);
    const QRectF hit = e.foundRect();
    e.startOverlay(1, true);
    e.setBrushStyle(brush::Transparent);
    e.setPenColor(255);
    e.setPenWidth(0.2);
    e.drawRectangle(hit.left(), hit.top(), hit.right(), hit.bottom());
    e.endOverlay();
}

QImage renderImage(const Page &page, int dpi, Surface surface) {
    QImage image(int(std::lround(page.width * dpi / 1440.0)), int(std::lround(page.height * dpi / 1440.0)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(twipsScale(dpi), twipsScale(dpi));
    renderPage(painter, page, surface);
    return image;
}

// Dark runs along a line at y twips: a column is dark when a pixel within
// two rows of the line is darker than mid-grey.
int darkRuns(const QImage &image, int dpi, double yTwips) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const double scale = dpi / 1440.0;
    const int y = int(yTwips * scale);
    const int x0 = int(LineLeft * scale) - 2, x1 = int((LineLeft + LineLength) * scale) + 2;
    int runs = 0;
    bool inRun = false;
    for (int x = x0; x <= x1; ++x) {
        int darkest = 255;
        for (int dy = -2; dy <= 2; ++dy)
            darkest = std::min<int>(darkest, grey.pixelColor(x, y + dy).value());
        const bool dark = darkest < 170;
        if (dark && !inRun)
            ++runs;
        inRun = dark;
    }
    return runs;
}

// Pixels clearly red, within the rectangle (twips) grown by two pixels.
int redPixels(const QImage &image, int dpi, const QRectF &twips) {
    const double scale = dpi / 1440.0;
    const QRect box =
        QRectF(twips.topLeft() * scale, twips.bottomRight() * scale).toAlignedRect().adjusted(-2, -2, 2, 2);
    int red = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 140 && c.blue() < 140)
                ++red;
        }
    return red;
}

} // namespace

TEST(EngineStrokes, DashesAreTheSameInTheViewAPdfAndAPrinter) {
    QTemporaryDir dir;
    DisplayListEngine e;
    buildPage(e);
    ASSERT_EQ(e.pageCount(), 1);

    const QString written = dir.filePath(QStringLiteral("writer.pdf"));
    QString error;
    ASSERT_TRUE(e.writePdf(written, &error)) << error.toStdString();
    const QString printed = dir.filePath(QStringLiteral("printer.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    ASSERT_TRUE(e.printTo(printer, &error)) << error.toStdString();

    struct Device {
        const char *what;
        int dpi;
        QImage image;
    };
    std::vector<Device> devices{{"view at actual size", 96, renderImage(e.pages()[0], 96, Surface::Screen)}};
    for (const auto &[what, path] : {std::pair{"PDF file", written}, std::pair{"printer", printed}}) {
        bool ok = false;
        QString reason;
        const QImage image = rasterisePdfPage(path, 1, 150, &ok, &reason);
        ASSERT_TRUE(ok) << reason.toStdString();
        devices.push_back({what, 150, image});
    }
    for (const Device &d : devices) {
        for (const Stroke &s : Strokes) {
            SCOPED_TRACE(std::string(d.what) + ", " + s.what);
            const int runs = darkRuns(d.image, d.dpi, s.y);
            EXPECT_NEAR(runs, s.dashes, s.dashes > 1 ? 2 : 0);
        }
    }
}

TEST(EngineStrokes, FoundTextMarkShowsOnScreenAndKeepsItsWidthOnPaper) {
    DisplayListEngine e;
    buildPage(e);
    ASSERT_EQ(e.find(Found, false, 1, 1, QVariant()), 1);
    const QRectF hit = e.foundRect();
    const double scale = 96 / 1440.0;
    const int perimeter = int(2 * (hit.width() + hit.height()) * scale);
    // At actual size (15 twips a pixel) the 0.2-twip pen is one pixel wide all round.
    EXPECT_GT(redPixels(renderImage(e.pages()[0], 96, Surface::Screen), 96, hit), perimeter * 3 / 4);
    // On paper the pen keeps its 0.2 twips: at 96 dpi it leaves no clear red pixel.
    EXPECT_LT(redPixels(renderImage(e.pages()[0], 96, Surface::Paper), 96, hit), perimeter / 10);
}
