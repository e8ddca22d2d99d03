// The real engine's output and search: PDF through QPdfWriter and a
// PDF-format QPrinter, an image, all read back; find; overlays; pictures; the view.

#include "printing/engine/displaylistengine.h"
#include "printing/engine/pageview.h"
#include "printing/engine/renderpage.h"
#include "printing/support/pdfreadback.h"

#include "platform/ui/dialogs.h"

#include <QDialog>
#include <QPainter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace zp::printing;
using namespace zp::printing::testing;

namespace {

// A two-page document with text of three fonts, a justified paragraph, lines and boxes.
void buildSample(DisplayListEngine &e) {
    // The name set here is the one the first test looks for in pdfinfo's output, so it has to
    // reach the written PDF's metadata.
    e.setDocumentName(QStringLiteral("Amostra de Impressão"));
    e.startDoc();
    e.setFontName(QStringLiteral("Arial"));
    e.setFontSize(12);
    // Positions and sizes are in twips, 1440 to the inch: this box starts one inch from the left
    // and the top and is 400 twips high.
    e.textBox(QStringLiteral("Encomenda 0001"), 1440, 1440, 5000, 400, false);
    e.setFontName(QStringLiteral("Times New Roman"));
    e.setFontSize(10);
    // Justified alignment makes the paragraph's line breaks and word spacing part of what the
    // writer, the printer and the image must agree on.
    e.setTextAlign(align::JustTop);
    // The paragraph starts at y 2400, below the box above it, which ends at 1440 + 400 = 1840.
    e.setCurrentY(2400);
    e.paragraph(QStringLiteral("Texto justificado que ocupa várias linhas para mostrar que a impressora, "
                               "o ficheiro PDF e a imagem recebem as mesmas quebras e as mesmas posições."));
    e.setTextAlign(align::LeftTop);
    e.setPenWidth(20);
    e.drawLine(1440, 5000, 9000, 5000);
    e.drawRectangle(1440, 5500, 6000, 6500);
    // The Courier New text after this lands on page 2, which is why the word list is expected to
    // hold 2:Segunda.
    e.newPage();
    e.setFontName(QStringLiteral("Courier New"));
    e.textBox(QStringLiteral("Segunda página"), 2000, 2000, 6000, 400, false);
    e.endDoc();
}

QImage renderToImage(const Page &page, int dpi) {
    // Pixel size is the page size in twips times dpi over 1440, rounded: a 12240-twip width at 96
    // dpi gives 816 pixels.
    QImage image(int(std::lround(page.width * dpi / 1440.0)), int(std::lround(page.height * dpi / 1440.0)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // After this scale the painter takes twip coordinates, the units the page's items are stored
    // in.
    painter.scale(twipsScale(dpi), twipsScale(dpi));
    renderPage(painter, page);
    return image;
}

// Words become page:text entries joined by spaces, in the order readPdfWords returns them, so two
// PDFs compare in one check and a word can be looked for on a given page.
QString wordsOf(const std::vector<PdfWord> &words) {
    QStringList out;
    for (const PdfWord &w : words)
        out << QStringLiteral("%1:%2").arg(w.page).arg(w.text);
    return out.join(QLatin1Char(' '));
}

} // namespace

// The same pages go out three ways: through writePdf, through print on a PDF-format QPrinter, and
// straight into an image. They must carry the same words at nearly the same places and the same
// inked area.
TEST(EngineOutput, PrinterPdfWriterAndImageGiveTheSamePages) {
    QTemporaryDir dir;
    DisplayListEngine e;
    buildSample(e);

    const QString written = dir.filePath(QStringLiteral("writer.pdf"));
    QString error;
    // On failure writePdf returns false and puts a reason in error, which the assertion prints.
    ASSERT_TRUE(e.writePdf(written, &error)) << error.toStdString();

    const QString printed = dir.filePath(QStringLiteral("printer.pdf"));
    // A PDF output format with a file name makes print write that file, so the printer's output
    // can be read back like the writer's.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    e.setOutputPrinter(&printer);
    // The false argument prints without the options dialog that print(true) shows in a later test.
    ASSERT_TRUE(e.print(false));

    bool ok = false;
    QString reason;
    const auto writerWords = readPdfWords(written, &ok, &reason);
    ASSERT_TRUE(ok) << reason.toStdString();
    const auto printerWords = readPdfWords(printed, &ok, &reason);
    ASSERT_TRUE(ok) << reason.toStdString();
    EXPECT_EQ(wordsOf(writerWords), wordsOf(printerWords));
    EXPECT_TRUE(wordsOf(writerWords).contains(QStringLiteral("2:Segunda")));
    EXPECT_TRUE(wordsOf(writerWords).contains(QStringLiteral("1:justificado")));
    // Sizes are asserted equal first so that indexing printerWords by the writer's index stays in
    // range.
    ASSERT_EQ(writerWords.size(), printerWords.size());
    for (std::size_t i = 0; i < writerWords.size(); ++i)
        EXPECT_LT((writerWords[i].box.topLeft() - printerWords[i].box.topLeft()).manhattanLength(), 2.0);

    // pdfinfo prints the document title and its page count; the regex allows any spacing after
    // Pages:.
    const ToolResult info = runPoppler(QStringLiteral("pdfinfo"), {written});
    ASSERT_TRUE(info.ok) << info.output.toStdString();
    EXPECT_TRUE(info.output.contains(QStringLiteral("Amostra de Impressão"))) << info.output.toStdString();
    EXPECT_TRUE(info.output.contains(QRegularExpression(QStringLiteral("Pages:\\s+2"))));

    // Both PDFs and the direct render use the same dpi, so their pixel boxes can be compared.
    const int dpi = 96;
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const QImage fromWriter = rasterisePdfPage(written, page, dpi, &ok, &reason);
        ASSERT_TRUE(ok) << reason.toStdString();
        const QImage fromPrinter = rasterisePdfPage(printed, page, dpi, &ok, &reason);
        ASSERT_TRUE(ok) << reason.toStdString();
        // pages() is indexed from 0 while PDF pages count from 1.
        const QImage direct = renderToImage(e.pages()[std::size_t(page - 1)], dpi);
        EXPECT_EQ(fromWriter.size(), direct.size());
        // The writer's ink box is the reference: the printer's raster and the direct render must
        // each have every edge within one pixel of it.
        const QRect a = inkBox(fromWriter), b = inkBox(fromPrinter), c = inkBox(direct);
        // A direct render with no ink would leave nothing to compare on that page.
        ASSERT_FALSE(c.isNull());
        for (const QRect &other : {b, c}) {
            EXPECT_LE(std::abs(a.left() - other.left()), 1);
            EXPECT_LE(std::abs(a.top() - other.top()), 1);
            EXPECT_LE(std::abs(a.right() - other.right()), 1);
            EXPECT_LE(std::abs(a.bottom() - other.bottom()), 1);
        }
    }
}

// Changing the orientation between pages must change only the pages that follow: page 1 stays A4
// portrait, 595 by about 842 points, and page 2 takes the landscape size.
TEST(EngineOutput, EachPageKeepsItsOwnSizeInThePdf) {
    QTemporaryDir dir;
    DisplayListEngine e;
    e.startDoc();
    e.textBox(QStringLiteral("retrato"), 1000, 1000, 4000, 300, false);
    // The orientation is set after page 1's text and before newPage, so only page 2 should be
    // landscape.
    e.setOrientation(orientation::Landscape);
    e.newPage();
    e.textBox(QStringLiteral("paisagem"), 1000, 1000, 4000, 300, false);
    e.endDoc();
    const QString path = dir.filePath(QStringLiteral("sizes.pdf"));
    ASSERT_TRUE(e.writePdf(path));
    // With -f and -l, pdfinfo prints a size line for each page in the range.
    const ToolResult info = runPoppler(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                                   QStringLiteral("-l"), QStringLiteral("2"), path});
    ASSERT_TRUE(info.ok) << info.output.toStdString();
    // A4 is 841.89 points high, so the height may appear as 841 or 842; the regex accepts both.
    EXPECT_TRUE(info.output.contains(QRegularExpression(QStringLiteral("Page\\s+1 size:\\s+595(\\.\\d+)? x 84[12]"))))
        << info.output.toStdString();
    EXPECT_TRUE(info.output.contains(QRegularExpression(QStringLiteral("Page\\s+2 size:\\s+84[12](\\.\\d+)? x 595"))))
        << info.output.toStdString();
}

// writePdf must fail with a reason both when there is nothing to write and when the target folder
// is missing, and the first failure must not create its file.
TEST(EngineOutput, PdfFailureIsReportedAndLeavesNoFile) {
    QTemporaryDir dir;
    DisplayListEngine e;
    QString error;
    EXPECT_FALSE(e.writePdf(dir.filePath(QStringLiteral("empty.pdf")), &error)); // no pages
    EXPECT_FALSE(error.isEmpty());
    // A started and ended document is enough to print later in this file, so here the failure must
    // come from the missing folder.
    e.startDoc();
    e.endDoc();
    error.clear();
    EXPECT_FALSE(e.writePdf(dir.filePath(QStringLiteral("missing/folder/x.pdf")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("empty.pdf"))));
}

TEST(EngineOutput, PrintingWithoutAPrinterFailsAndTheOptionsDialogGoesThroughTheDialogService) {
    DisplayListEngine e;
    e.startDoc();
    e.endDoc();
    // Only on a machine with no installed printers: printing with no output printer must throw
    // zp::Error number 482. Elsewhere this part is skipped.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        try {
            e.print(false);
            ADD_FAILURE() << "printed without a printer";
        } catch (const zp::Error &error) {
            EXPECT_EQ(error.number(), 482);
        }
    }
    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("cancelled.pdf")));
    e.setOutputPrinter(&printer);
    // While script exists, dialogs shown through the dialog service are recorded and answered by
    // it.
    zp::ui::DialogScript script;
    EXPECT_FALSE(e.print(true)); // the script rejects the dialog
    // Exactly one dialog was shown, and its recorded text names the print options dialog.
    ASSERT_EQ(script.count(zp::ui::ShownBox::Dialog), 1);
    EXPECT_EQ(script.shown().front().text, QStringLiteral("printOptions"));
    // A cancelled dialog must leave no output file.
    EXPECT_FALSE(QFile::exists(printer.outputFileName()));
    // Once the handler accepts, the same print(true) goes ahead and writes the PDF.
    script.onDialog([](QDialog &) { return int(QDialog::Accepted); });
    EXPECT_TRUE(e.print(true));
    EXPECT_TRUE(QFile::exists(printer.outputFileName()));
}

namespace {

// Six pages; "alvo" twice on one line of page 2, "ALVO" on another line of page 2, "alvo" on page 5.
void buildFindDocument(DisplayListEngine &e) {
    e.setFontName(QStringLiteral("Arial"));
    e.setFontSize(10);
    e.startDoc();
    // startDoc opens page 1, so newPage is called only from page 2 on, which gives six pages in
    // all.
    for (int page = 1; page <= 6; ++page) {
        if (page > 1)
            e.newPage();
        e.setCurrentY(1440);
        e.paragraph(QStringLiteral("Página %1 sem nada a procurar").arg(page));
        if (page == 2) {
            // Both hits share this line, so they share a top, and the second lies to the right of
            // the first.
            e.paragraph(QStringLiteral("primeiro alvo e segundo alvo na mesma linha"));
            e.paragraph(QStringLiteral("um ALVO em maiúsculas"));
        }
        if (page == 5)
            e.textBox(QStringLiteral("último alvo"), 3000, 6000, 4000, 300, false);
    }
    e.endDoc();
}

} // namespace

TEST(EngineFind, HitsInReadingOrderAcrossPagesWithCaseAndRange) {
    DisplayListEngine e;
    buildFindDocument(e);
    const QString alvo = QStringLiteral("alvo");

    // The find dialog's walk: position 0 first, then the last hit's bottom.
    QVariant position;
    std::vector<std::pair<int, QRectF>> hits;
    // find returns the page of the next hit within the page range, or -1 once there is none; page
    // is assigned in the condition before it is read.
    for (int page; (page = e.find(alvo, true, 1, 6, position)) != -1;) {
        hits.emplace_back(page, e.foundRect());
        // Resuming from the bottom of the hit still yields the second hit on the same line next,
        // as the checks below show.
        position = e.foundRect().bottom();
        ASSERT_LT(hits.size(), 10u);
    }
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].first, 2);
    EXPECT_EQ(hits[1].first, 2);
    EXPECT_EQ(hits[2].first, 5);
    EXPECT_DOUBLE_EQ(hits[0].second.top(), hits[1].second.top()); // two hits on one line
    EXPECT_LT(hits[0].second.right(), hits[1].second.left());
    EXPECT_TRUE(e.foundRect().isNull()); // after -1

    // Ignoring case, the upper-case line is found too, after the first line.
    position = QVariant();
    int count = 0;
    while (e.find(alvo, false, 1, 6, position) != -1) {
        position = e.foundRect().bottom();
        ++count;
    }
    // Four hits: the two on the first line of page 2, the upper-case one on its next line, and the
    // one on page 5.
    EXPECT_EQ(count, 4);

    EXPECT_EQ(e.find(alvo, true, 3, 4, 0), -1); // range without hits
    EXPECT_EQ(e.find(alvo, true, 5, 99, 0), 5); // range past the end
    EXPECT_EQ(e.find(QStringLiteral("inexistente"), false, 1, 6, 0), -1);
    // Another number: the first hit whose top is not above it.
    EXPECT_EQ(e.find(alvo, true, 2, 6, hits[0].second.top() + 1), 5);
    // A top exactly equal to the position is not above it, so the first hit on page 2 is found
    // again and foundRect is that hit.
    EXPECT_EQ(e.find(alvo, true, 2, 6, hits[0].second.top()), 2);
    EXPECT_DOUBLE_EQ(e.foundRect().left(), hits[0].second.left());
}

// Both kinds of rectangle are in twips: 20 is one point across and 40 is two points up and down.
TEST(EngineFind, FoundRectanglesMatchTheWordBoxesOfThePdf) {
    QTemporaryDir dir;
    DisplayListEngine e;
    buildFindDocument(e);
    const QString path = dir.filePath(QStringLiteral("find.pdf"));
    ASSERT_TRUE(e.writePdf(path));
    bool ok = false;
    QString reason;
    const auto words = readPdfWords(path, &ok, &reason);
    ASSERT_TRUE(ok) << reason.toStdString();
    std::vector<PdfWord> targets;
    // The comparison is case sensitive, so ALVO is left out and three targets remain.
    for (const PdfWord &w : words)
        if (w.text == QStringLiteral("alvo"))
            targets.push_back(w);
    ASSERT_EQ(targets.size(), 3u);
    QVariant position;
    // Walking find from a null position must give the targets in the same order readPdfWords lists
    // them.
    for (const PdfWord &target : targets) {
        SCOPED_TRACE(target.page);
        ASSERT_EQ(e.find(QStringLiteral("alvo"), true, 1, 6, position), target.page);
        const QRectF r = e.foundRect();
        position = r.bottom();
        EXPECT_NEAR(r.left(), target.box.left(), 20); // within a point
        EXPECT_NEAR(r.right(), target.box.right(), 20);
        EXPECT_NEAR(r.top(), target.box.top(), 40);
        EXPECT_NEAR(r.bottom(), target.box.bottom(), 40);
    }
}

// An overlay draws onto a page that already exists. It makes that page current, keeps its drawing
// there even when a paragraph runs past the bottom, adds no page, raises no page-count change, and
// restores the current page when it ends.
TEST(EngineOverlay, DrawsOntoABuiltPageWithoutAddingPages) {
    DisplayListEngine e;
    e.startDoc();
    e.newPage();
    e.newPage();
    e.endDoc();
    int counts = 0;
    struct Counter : PrintEngineObserver {
        int *counts;
        void pageCountChanged(PrintEngine &) override { ++*counts; }
    } counter;
    counter.counts = &counts;
    // EngineObservation links counter to e; holding it in an optional lets reset() end the link at
    // a chosen point.
    std::optional<EngineObservation> watchCounter;
    watchCounter.emplace(e, counter);
    e.startOverlay(2, true);
    EXPECT_EQ(e.currentPage(), 2);
    // Colour 255 becomes red, QColor(255, 0, 0), as the check on the rectangle's pen shows.
    e.setPenColor(255);
    e.drawRectangle(100, 100, 900, 900);
    e.setCurrentY(e.pageHeight() - 10); // a paragraph that misfits stays on the overlay page
    e.paragraph(QStringLiteral("carimbo\nsegunda linha"));
    e.endOverlay();
    watchCounter.reset();
    // The current page goes back to 3, which was current before the overlay started.
    EXPECT_EQ(e.currentPage(), 3);
    EXPECT_EQ(e.pageCount(), 3);
    EXPECT_EQ(counts, 0);
    // Pages 1 and 3 stay empty, and page 2 gets all three items, with the rectangle first.
    EXPECT_TRUE(e.pages()[0].items.empty());
    EXPECT_TRUE(e.pages()[2].items.empty());
    ASSERT_EQ(e.pages()[1].items.size(), 3u);
    EXPECT_EQ(std::get<RectItem>(e.pages()[1].items[0]).pen.colour, QColor(255, 0, 0));
    // Page numbers run from 1 to the page count, so 0 and 4 are out of range for three pages.
    EXPECT_THROW(e.startOverlay(0, true), zp::Error);
    EXPECT_THROW(e.startOverlay(4, true), zp::Error);
    e.startOverlay(1, true);
    // No page can be added while an overlay is open; endOverlay then closes the overlay opened
    // just above.
    EXPECT_THROW(e.newPage(), zp::Error);
    e.endOverlay();
}

TEST(EnginePictures, PlacedByAlignmentStretchedOtherwiseAndStoredOnce) {
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // 96 dots per inch as dots per metre: 96 / 0.0254 is about 3779.5, truncated to 3779.
    picture.setDotsPerMeterX(int(96 / 0.0254));
    picture.setDotsPerMeterY(int(96 / 0.0254));
    struct Case {
        int alignment;
        QRectF expected;
    };
    // The 200 by 100 picture is twice as wide as high, so in the 2000 by 2000 box it fits as 2000
    // by 1000. It sits at the top for 0 and 1, at y 1000 + 1000 = 2000 for 4, and at y 1000 + 500
    // = 1500 for 8. For 9 and 42 it is stretched over the whole box.
    const Case cases[] = {
        {0, QRectF(1000, 1000, 2000, 1000)}, {1, QRectF(1000, 1000, 2000, 1000)}, {4, QRectF(1000, 2000, 2000, 1000)},
        {8, QRectF(1000, 1500, 2000, 1000)}, {9, QRectF(1000, 1000, 2000, 2000)}, {42, QRectF(1000, 1000, 2000, 2000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alignment);
        DisplayListEngine e;
        e.startDoc();
        e.drawPicture(picture, 1000, 1000, 2000.0, 2000.0, c.alignment, 0);
        const auto &item = std::get<PictureItem>(e.pages()[0].items.at(0));
        EXPECT_NEAR(item.target.left(), c.expected.left(), 0.01);
        EXPECT_NEAR(item.target.top(), c.expected.top(), 0.01);
        EXPECT_NEAR(item.target.width(), c.expected.width(), 0.01);
        EXPECT_NEAR(item.target.height(), c.expected.height(), 0.01);
        EXPECT_EQ(item.opacity, 1.0);
    }
    // Its own size at its resolution; a shade draws at half opacity; a null picture draws nothing.
    DisplayListEngine e;
    e.startDoc();
    // With no width or height the picture takes its own size: 200 pixels at 96 dpi is 200 × 1440 /
    // 96 = 3000 twips wide, and 100 pixels gives 1500 high.
    e.drawPicture(picture, 500, 500, std::nullopt, std::nullopt, 0, 1);
    // A null image adds no item, so the page still holds one.
    e.drawPicture(QImage(), 500, 500);
    ASSERT_EQ(e.pages()[0].items.size(), 1u);
    const auto &own = std::get<PictureItem>(e.pages()[0].items[0]);
    EXPECT_NEAR(own.target.width(), 3000, 0.5);
    EXPECT_NEAR(own.target.height(), 1500, 0.5);
    EXPECT_EQ(own.opacity, 0.5);

    // The same picture on every page is one image in the PDF.
    for (int page = 2; page <= 5; ++page) {
        e.newPage();
        e.drawPicture(picture, 500, 500, 1000.0, 500.0, 9, 0);
    }
    e.endDoc();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pictures.pdf"));
    ASSERT_TRUE(e.writePdf(path));
    // pdfimages -list prints one table row for each placement of an image, below two heading
    // lines.
    const ToolResult list = runPoppler(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    ASSERT_TRUE(list.ok) << list.output.toStdString();
    QSet<QString> objects;
    int rows = 0;
    // Field 2 is the type and field 10 the object number, and the size check skips blank and short
    // lines. Five rows that share one object number mean the picture is stored once and placed
    // five times.
    for (const QString &line : list.output.split(QLatin1Char('\n')).mid(2)) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() > 11 && fields[2] == QStringLiteral("image")) {
            ++rows;
            objects.insert(fields[10]);
        }
    }
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(objects.size(), 1) << list.output.toStdString();
}

TEST(EngineView, ShowsThePageShownAndTheUserMovesPages) {
    DisplayListEngine e;
    e.startDoc();
    e.textBox(QStringLiteral("primeira"), 1000, 1000, 4000, 300, false);
    e.newPage();
    e.newPage();
    e.endDoc();
    int byUser = 0;
    struct Counter : PrintEngineObserver {
        int *byUser;
        void previewPageChangedByUser(PrintEngine &) override { ++*byUser; }
    } counter;
    counter.byUser = &byUser;
    std::optional<EngineObservation> watchCounter;
    watchCounter.emplace(e, counter);
    {
        PageView view(e);
        view.resize(600, 800);
        view.show();
        // Whole-page zoom in a 600 by 800 view must shrink the page to a zoom from 10 up to, but
        // not including, 100.
        e.setZoomMode(zoommode::WholePage);
        EXPECT_LT(e.zoom(), 100);
        EXPECT_GE(e.zoom(), 10);
        const QImage shot = view.viewport()->grab().toImage();
        EXPECT_FALSE(inkBox(shot, 60).isNull());
        // Page Down moves from page 1 to page 2, and End moves to the last page, 3.
        QTest::keyClick(&view, Qt::Key_PageDown);
        EXPECT_EQ(e.previewPage(), 2);
        QTest::keyClick(&view, Qt::Key_End);
        EXPECT_EQ(e.previewPage(), 3);
        QTest::keyClick(&view, Qt::Key_PageDown); // already the last page
        // Only the two key presses that changed the page count; the Page Down on the last page
        // adds none.
        EXPECT_EQ(byUser, 2);
        e.setZoomMode(zoommode::ActualSize);
        e.setPreviewPage(1);
        // At actual size 15000 twips is about 1000 pixels down, beyond the 800-pixel view, so
        // bringing that area into view must scroll.
        e.scrollIntoView(1000, 15000, 2000, 16000);
        EXPECT_GT(view.verticalScrollBar()->value(), 0);
    }
    EXPECT_EQ(e.view(), nullptr); // the view let go
    watchCounter.reset();
    e.cleanUp();
    EXPECT_EQ(e.pageCount(), 0);
}
