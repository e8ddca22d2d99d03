// A report built through cPrinter on the real engine, written to PDF and
// printed to a PDF printer, read back with pdftotext: headers, a paragraph over
// pages, footers, page stamps, chained paragraphs and fitted boxes.

#include "platform/ui/dialogs.h"
#include "printing/ZVSPrint.h"
#include "printing/cPrinter.h"
#include "printing/engine/displaylistengine.h"
#include "printing/itemlog.h"
#include "printing/support/pdfreadback.h"
#include "support/testsupport.h"

#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using zp::cPrinter;
using zp::printing::DisplayListEngine;
using zp::printing::PrintedItem;
using zp::printing::testing::PdfWord;
using zp::printing::testing::readPdfWords;

namespace {

using zp::test::tw;

// Runs cPrinter end to end on a DisplayListEngine and checks the output by reading positioned
// words back out of PDF files. For each test the fixture points TMPDIR at its own temporary
// directory and restores it afterwards. It builds file paths inside that directory and extracts
// words through readPdfWords. The first test lays out numbered words over several pages with
// per-page handlers and writes the result both with writePdf and through a QPrinter. It compares
// the two word lists, then checks every page's layout and the item log. The second test checks
// chained paragraphs and FitMemoToHole's split of a text into the part that fits a box and the
// rest.
class DocumentPdf : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_oldTmp = qgetenv("TMPDIR");
        // Redirecting TMPDIR means any file the code under test puts in the temporary location
        // lands in m_dir, which QTemporaryDir deletes with the fixture; the old value is kept so
        // TearDown can put it back.
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
    }
    void TearDown() override { qputenv("TMPDIR", m_oldTmp); }
    QString file(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    std::vector<PdfWord> words(const QString &path) {
        bool ok = false;
        QString reason;
        // EXPECT rather than ASSERT: a failed read is reported with the reader's reason, and the
        // caller still gets whatever list came back.
        std::vector<PdfWord> out = readPdfWords(path, &ok, &reason);
        EXPECT_TRUE(ok) << reason.toStdString();
        return out;
    }

    QTemporaryDir m_dir;
    QByteArray m_oldTmp;
};

// Builds space-separated zero-padded tokens, e.g. count 3 gives "w001 w002 w003"; the fixed three
// digits are what isParagraphWord matches, so counts above 999 would yield tokens it rejects.
QString numberedWords(int count) {
    QStringList words;
    for (int i = 1; i <= count; ++i)
        words << QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0'));
    return words.join(QLatin1Char(' '));
}

// True only for "w" followed by exactly three digits, which keeps header, footer and stamp words
// out of the paragraph checks.
bool isParagraphWord(const PdfWord &w) {
    return QRegularExpression(QStringLiteral("^w\\d{3}$")).match(w.text).hasMatch();
}

} // namespace

TEST_F(DocumentPdf, ReportWithHeadersParagraphOverPagesFootersAndStamps) {
    // Passed to setJumpLine and setInicialLine and reused below: every paragraph word's top must
    // stay at or above tw(jumpLine), and on pages after the first the topmost one must sit near
    // tw(inicialLine).
    const double jumpLine = 150, inicialLine = 30;
    auto printer = std::make_shared<cPrinter>();
    printer->setJumpLine(jumpLine);
    printer->setInicialLine(inicialLine);
    // The handlers capture the shared pointer by reference and call back into the printer; the
    // checks below require CABECALHO and RODAPE on every page.
    printer->PageBegin = [&](qint32 &) {
        printer->PFont(QStringLiteral("Arial"), 14.0, true);
        printer->r(QStringLiteral("CABECALHO"), 10, 100);
    };
    printer->PageEnd = [&](qint32 &) { printer->L(QStringLiteral("RODAPE"), 160, 0); };
    // A null engine makes the printer use the engine of its own preview window, fetched on the
    // next line; the test requires 0 back.
    ASSERT_EQ(printer->Init(nullptr, QStringLiteral("Relatório"), 0, QStringLiteral("S")), 0);
    DisplayListEngine &engine = printer->previewWindow()->engine();
    const double docLeft = engine.marginLeft();
    printer->PFont(QStringLiteral("Times New Roman"), 10.0, false);
    printer->m(numberedWords(700), 40, 30, std::nullopt, 100);
    // Taken before Show: the PDF checks require exactly this many pages, so Show must add none,
    // and at least three make sure the text really crosses page breaks.
    const qint32 pagesBeforeShow = engine.pageCount();
    ASSERT_GE(pagesBeforeShow, 3);

    printer->Show(false);
    // Read while the preview is open; closing it at the end must delete this file.
    const QString logPath = printer->itemLogPath();
    ASSERT_TRUE(printer->previewWindow()->isVisible());
    const QString written = file("report.pdf");
    QString error;
    ASSERT_TRUE(engine.writePdf(written, &error)) << error.toStdString();
    // A second copy goes through the print path into a PDF file; the loop below requires the same
    // words on the same pages, in the same order, as writePdf's file.
    QPrinter qprinter(QPrinter::HighResolution);
    qprinter.setOutputFormat(QPrinter::PdfFormat);
    const QString printed = file("printed.pdf");
    qprinter.setOutputFileName(printed);
    engine.setOutputPrinter(&qprinter);
    ASSERT_TRUE(engine.print(false));

    const std::vector<PdfWord> all = words(written);
    const std::vector<PdfWord> fromPrinter = words(printed);
    ASSERT_EQ(all.size(), fromPrinter.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].page, fromPrinter[i].page);
        EXPECT_EQ(all[i].text, fromPrinter[i].text);
    }

    const int pages = pagesBeforeShow;
    std::map<int, std::vector<PdfWord>> byPage;
    for (const PdfWord &w : all)
        byPage[w.page].push_back(w);
    // The map must hold one key per page, so each page must carry at least one word.
    ASSERT_EQ(int(byPage.size()), pages);
    // paragraphHeight stays -1 until the first paragraph word sets it, and expectedNext carries
    // over page breaks, so numbering must continue from page to page.
    double paragraphHeight = -1;
    int expectedNext = 1;
    const double tolerance = 40;
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        const std::vector<PdfWord> &page = byPage[p];
        // Header: ends 1 mm left of column 100 from the document's left margin.
        auto header = std::find_if(page.begin(), page.end(), [](const PdfWord &w) { return w.text == "CABECALHO"; });
        ASSERT_NE(header, page.end());
        EXPECT_NEAR(header->box.right(), docLeft + tw(100) - tw(1), tolerance);
        EXPECT_TRUE(std::any_of(page.begin(), page.end(), [](const PdfWord &w) { return w.text == "RODAPE"; }));
        // Stamp: "Página: p / n", ending about 1 mm left of the right margin.
        auto stamp = std::find_if(page.begin(), page.end(), [](const PdfWord &w) { return w.text == "Página:"; });
        ASSERT_NE(stamp, page.end());
        // The stamp reads as four words, e.g. "Página:", "2", "/", "4" on page 2 of 4, so the page
        // number is one word after it and the total three after.
        const auto stampIndex = std::size_t(stamp - page.begin());
        ASSERT_LT(stampIndex + 3, page.size() + 1);
        EXPECT_EQ(page[stampIndex + 1].text, QString::number(p));
        EXPECT_EQ(page[stampIndex + 3].text, QString::number(pages));
        EXPECT_NEAR(page[stampIndex + 3].box.right(), docLeft + tw(printer->mX()) - tw(1), tolerance);

        // A page without paragraph words keeps 1e9 here, which fails the later check on any page
        // after the first.
        double firstTop = 1e9;
        for (const PdfWord &w : page) {
            if (!isParagraphWord(w))
                continue;
            // In order, in its column, never below the break line, in its own font.
            EXPECT_EQ(w.text.mid(1).toInt(), expectedNext);
            // Resynchronising on the word just seen reports a single out-of-order word once
            // instead of failing every word after it.
            expectedNext = w.text.mid(1).toInt() + 1;
            EXPECT_GE(w.box.left(), docLeft + tw(30) - tolerance);
            EXPECT_LE(w.box.right(), docLeft + tw(130) + tolerance);
            EXPECT_LE(w.box.top(), tw(jumpLine));
            if (paragraphHeight < 0)
                paragraphHeight = w.box.height();
            EXPECT_NEAR(w.box.height(), paragraphHeight, 2);
            firstTop = std::min(firstTop, w.box.top());
        }
        if (p > 1) {
            EXPECT_NEAR(firstTop, tw(inicialLine), 80);
        }
        // The header must be over 20 units taller than the paragraph words, showing the font set
        // in PageBegin applies to it and not to the paragraph.
        EXPECT_GT(header->box.height(), paragraphHeight + 20);
    }
    // Reaches 701 only after w001 to w700 have all been seen in order.
    EXPECT_EQ(expectedNext, 701);

    // The item log reads back what was printed, stamps on their own pages.
    const QList<PrintedItem> items = zp::printing::ReadItemLog(logPath);
    int headers = 0, stamps = 0;
    for (const PrintedItem &item : items) {
        const QString text = item.Content.toString();
        if (text == QLatin1String("CABECALHO"))
            ++headers;
        if (text.startsWith(QStringLiteral("Página: "))) {
            ++stamps;
            // Each stamp must carry its own item's PageNo and the total, e.g. "Página: 2 / 4" for
            // an item on page 2.
            EXPECT_EQ(text, QStringLiteral("Página: %1 / %2").arg(item.PageNo).arg(pages));
        }
    }
    EXPECT_EQ(headers, pages);
    EXPECT_EQ(stamps, pages);
    // PageBegin runs before the paragraph, so the header is the first logged item.
    EXPECT_EQ(items[0].Content.toString(), QStringLiteral("CABECALHO"));
    EXPECT_EQ(items[1].ItemKind, 0);

    printer->previewWindow()->close();
    EXPECT_FALSE(QFile::exists(logPath));
}

TEST_F(DocumentPdf, ChainedParagraphsAndFittedBoxes) {
    // Declared before the printer, so the printer is destroyed first and its hold on the engine
    // ends while the engine still exists.
    DisplayListEngine engine;
    cPrinter printer;
    ASSERT_EQ(printer.Init(&engine, QStringLiteral("Caixas"), 0, QStringLiteral("S")), 0);
    printer.setPrintPageNumbers(false);
    printer.PFont(QStringLiteral("Times New Roman"), 10.0);

    // Chained paragraphs: the second starts right under the first.
    qint32 y = printer.m(QStringLiteral("alfa beta gama delta"), 30, 10, std::nullopt, 20);
    y = printer.m(QStringLiteral("segundo"), y, 10, std::nullopt, 60);

    // Boxes sized from measured lines.
    const float line = printer.HeightOfString(QStringLiteral("Xg"));
    const qint32 oneLine = qint32(std::ceil(line));
    ASSERT_LT(oneLine, 2 * line);
    const qint32 twoWords = qint32(std::ceil(printer.WidthOfString(QStringLiteral("aaa bbb")))) + 1;
    ASSERT_LT(twoWords, printer.WidthOfString(QStringLiteral("aaa bbb ccc")));
    const qint32 oneWord = qint32(std::ceil(printer.WidthOfString(QStringLiteral("aaa")))) + 1;
    ASSERT_LT(oneWord, printer.WidthOfString(QStringLiteral("aaa bbb")));
    struct Case {
        QString memo;
        qint32 height, width;
        bool dots, words;
        QString fitted, rest;
    };
    // With words on, the rest keeps its separating blank: "aaa bbb ccc" in a twoWords box fits
    // "aaa bbb" and leaves " ccc"; a word wider than oneWord fits nothing and the rest gains a
    // leading blank; height 0 fits nothing.
    const Case cases[] = {
        {"aaa bbb", oneLine, 60, false, false, "aaa bbb", ""},
        {"aaa bbb ccc", 0, 60, true, false, "", "aaa bbb ccc"},
        {"aaa bbb ccc", oneLine, twoWords, false, true, "aaa bbb", " ccc"},
        {"aaa bbb ccc", oneLine, oneWord, false, true, "aaa", " bbb ccc"},
        {"aaabbbcccdddeee", oneLine, oneWord, false, true, "", " aaabbbcccdddeee"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.memo.toStdString());
        QString rest;
        EXPECT_EQ(printer.FitMemoToHole(c.memo, c.height, c.width, rest, c.dots, c.words), c.fitted);
        EXPECT_EQ(rest, c.rest);
    }
    QString rest;
    const QString longMemo = QStringLiteral("um dois tres quatro cinco seis sete oito nove dez onze doze");
    // With dots on, the result must end in "...", and dropping those three characters and
    // appending the rest must give the memo back unchanged.
    const QString dotted = printer.FitMemoToHole(longMemo, oneLine, 30, rest, true);
    ASSERT_TRUE(dotted.endsWith(QStringLiteral("...")));
    EXPECT_EQ(dotted.chopped(3) + rest, longMemo);
    // L with Height and Wid prints exactly that part.
    printer.L(longMemo, 100, 10, 30.0, double(oneLine));
    QPrinter qprinter(QPrinter::HighResolution);
    qprinter.setOutputFormat(QPrinter::PdfFormat);
    qprinter.setOutputFileName(file("printed.pdf"));
    // With an output printer set, Show must write printed.pdf itself.
    engine.setOutputPrinter(&qprinter);
    printer.Show();
    EXPECT_TRUE(QFile::exists(file("printed.pdf")));

    const QString path = file("boxes.pdf");
    QString error;
    ASSERT_TRUE(engine.writePdf(path, &error)) << error.toStdString();
    const std::vector<PdfWord> all = words(path);
    QStringList texts;
    for (const PdfWord &w : all)
        texts << w.text;
    const QString joined = texts.join(QLatin1Char(' '));
    EXPECT_TRUE(joined.contains(dotted)) << joined.toStdString();
    EXPECT_FALSE(joined.contains(QStringLiteral("doze")));

    // Returns a copy of the first word with exactly this text.
    auto find = [&](const QString &text) {
        return *std::find_if(all.begin(), all.end(), [&](const PdfWord &w) { return w.text == text; });
    };
    const PdfWord alfa = find(QStringLiteral("alfa")), gama = find(QStringLiteral("gama"));
    const PdfWord delta = find(QStringLiteral("delta")), segundo = find(QStringLiteral("segundo"));
    // One line pitch between the paragraphs as within one (to the whole mm the result is rounded to).
    const double pitch = gama.box.top() - alfa.box.top();
    ASSERT_GT(pitch, 0);
    EXPECT_NEAR(segundo.box.top() - delta.box.top(), pitch, tw(0.5) + 1);
}
