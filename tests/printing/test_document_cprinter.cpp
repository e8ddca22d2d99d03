// cPrinter's document, page and text members on the recording engine: exact
// twips of each box, what is set and put back, the item log they write, and
// the page events.

#include "platform/ui/dialogs.h"
#include "printing/ZVSPrint.h"
#include "printing/cPrinter.h"
#include "printing/itemlog.h"
#include "printing/progress.h"
#include "printing/support/recordingengine.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using zp::cPrinter;
using zp::printing::PrintedItem;
using zp::printing::testing::RecordingEngine;

namespace {

using zp::test::tw;

// A private temporary folder for the item logs of each test.
class TempFolder {
public:
    // Saves the current TMPDIR and points it at the private folder, so any item log a printer
    // creates during the test lands there. The destructor writes the saved value back.
    TempFolder() : m_old(qgetenv("TMPDIR")) { qputenv("TMPDIR", QFile::encodeName(m_dir.path())); }
    ~TempFolder() { qputenv("TMPDIR", m_old); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// Member order matters: temp is built first, so TMPDIR already points at the folder when Init
// creates the item log. Members are destroyed in reverse, so the printer goes before the engine it
// was given and before TMPDIR is put back.
struct Document {
    TempFolder temp;
    RecordingEngine engine;
    cPrinter printer;
    Document() {
        // Init with the recording engine, title "Doc", modal code 0 and "S". A return of 0 is
        // success.
        EXPECT_EQ(printer.Init(&engine, QStringLiteral("Doc"), 0, QStringLiteral("S")), 0);
        // Every margin and the alignment get distinct values after Init, so each test can prove a
        // call put all of them back. clearLog then drops Init's own calls from the log.
        engine.setMarginLeft(1000);
        engine.setMarginTop(500);
        engine.setMarginRight(900);
        engine.setMarginBottom(700);
        engine.setMarginHeader(30);
        engine.setMarginFooter(40);
        engine.setTextAlign(3);
        engine.clearLog();
    }
    // Reads back the item log file the printer writes, one PrintedItem per logged call.
    QList<PrintedItem> items() const { return zp::printing::ReadItemLog(printer.itemLogPath()); }
};

// Builds the exact string the recording engine logs for a textBox call. Numbers go through
// QString::number, so tw(5) prints as 283.5 and 400.0 prints as 400. The last argument is always
// false here.
QString box(const QString &text, double left, double top, double width, double height) {
    return QStringLiteral("textBox(%1, %2, %3, %4, %5, false)")
        .arg(text, QString::number(left), QString::number(top), QString::number(width), QString::number(height));
}

} // namespace

TEST(CPrinterText, LineBoxesAsATable) {
    // Paper width 11906 minus the left (1000) and right (900) margins gives 10006 twips. Half of
    // that is 5003 twips, about 88.2 mm, which is why "c without columns" logs X as 88.
    const double usable = 11906 - 1000 - 900;
    struct Case {
        const char *what;
        std::function<void(cPrinter &)> call;
        QString textBox;
        // Each case records the alignment a call sets before drawing, which is then set back to 3.
        // The item log stores its own TextAlign code, kept in logAlign.
        QList<int> aligns; // setTextAlign calls, the last one putting 3 back
        float x, y;
        int logAlign;
        QString logged;
    };
    // The r cases put the box's right edge 1 mm left of X and its bottom on Y. On this engine a
    // character is 100 twips wide and a line is 240 high, so "abcd" is 400 x 240. Text wider than
    // the box is cut. "abcdefgh" (800 twips) between columns 10 and 20 (567 twips) becomes
    // "ab...", which is 500 twips. Without dots, a 2 mm box (113.4 twips) keeps only "a". A Height
    // of 5 mm (283.5 twips) holds one 240-twip line.
    const Case cases[] = {
        {"r as wide as its text",
         [](cPrinter &p) { p.r(QStringLiteral("abcd"), 20, 50); },
         box("abcd", 1000 + tw(50) - tw(1) - 400, 500 + tw(20) - 240, 400, 240),
         {8, 3},
         50,
         20,
         2,
         "abcd"},
        {"r with Wid 0",
         [](cPrinter &p) { p.r(QStringLiteral("abcd"), 20, 50, 0.0); },
         box("abcd", 1000 + tw(50) - tw(1) - 400, 500 + tw(20) - 240, 400, 240),
         {8, 3},
         50,
         20,
         2,
         "abcd"},
        {"r with a Wid too narrow for any candidate",
         [](cPrinter &p) { p.r(QStringLiteral("abcd"), 20, 50, 2.5); },
         box("a...", 1000 + tw(50) - tw(1) - tw(2.5), 500 + tw(20) - 240, tw(2.5), 240),
         {8, 3},
         50,
         20,
         2,
         "abcd"},
        {"r with Height",
         [](cPrinter &p) { p.r(QStringLiteral("abcd"), 20, 50, std::nullopt, 10.0); },
         box("abcd", 1000 + tw(50) - tw(1) - 400, 500 + tw(20) - tw(10), 400, tw(10)),
         {8, 3},
         50,
         20,
         2,
         "abcd"},
        {"r of a number",
         [](cPrinter &p) { p.r(QVariant(42), 20, 50); },
         box("42", 1000 + tw(50) - tw(1) - 200, 500 + tw(20) - 240, 200, 240),
         {8, 3},
         50,
         20,
         2,
         "42"},
        {"c without columns",
         [](cPrinter &p) { p.c(QStringLiteral("abcd"), 20); },
         box("abcd", 1000 + usable / 2 - 200, 500 + tw(20) - 240, 400, 240),
         {1, 3},
         88,
         20,
         1,
         "abcd"},
        {"c between columns",
         [](cPrinter &p) { p.c(QStringLiteral("abcd"), 20, 10, 30); },
         box("abcd", 1000 + tw(10) + (tw(30) - tw(10)) / 2 - (tw(30) - tw(10)) / 2, 500 + tw(20) - 240, tw(30) - tw(10),
             240),
         {1, 3},
         10,
         20,
         1,
         "abcd"},
        {"c cut between close columns",
         [](cPrinter &p) { p.c(QStringLiteral("abcdefgh"), 20, 10, 20); },
         box("ab...", 1000 + tw(10), 500 + tw(20) - 240, tw(20) - tw(10), 240),
         {1, 3},
         10,
         20,
         1,
         "abcdefgh"},
        {"L",
         [](cPrinter &p) { p.L(QStringLiteral("abcd"), 20, 5); },
         box("abcd", 1000 + tw(5), 500 + tw(20) - 240, 400, 240),
         {6, 3},
         5,
         20,
         0,
         "abcd"},
        {"L cut without dots",
         [](cPrinter &p) { p.L(QStringLiteral("abcd"), 20, 5, 2.0, std::nullopt, false, false); },
         box("a", 1000 + tw(5), 500 + tw(20) - 240, tw(2), 240),
         {6, 3},
         5,
         20,
         0,
         "abcd"},
        {"L with AlignForMemo keeps the engine's alignment",
         [](cPrinter &p) { p.L(QStringLiteral("abcd"), 20, 5, std::nullopt, std::nullopt, false, true, QVariant(0)); },
         box("abcd", 1000 + tw(5), 500 + tw(20) - 240, 400, 240),
         {3},
         5,
         20,
         0,
         "abcd"},
        {"L with Height and Wid prints what fits the hole",
         [](cPrinter &p) { p.L(QStringLiteral("abcdefghij"), 20, 5, 10.0, 5.0); },
         box("ab...", 1000 + tw(5), 500 + tw(20) - tw(5), tw(10), tw(5)),
         {6, 3},
         5,
         20,
         0,
         "abcdefghij"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Document for each case, so each log and item list holds only that case's call.
        Document doc;
        c.call(doc.printer);
        const QStringList log = doc.engine.log();
        // Exactly one textBox must be drawn, with the exact position, size and possibly shortened
        // text.
        EXPECT_EQ(log.filter(QStringLiteral("textBox(")), QStringList{c.textBox});
        QList<int> aligns;
        // Collects every setTextAlign argument in call order, to check both the temporary
        // alignment and the restore.
        for (const auto &call : doc.engine.callsNamed(QStringLiteral("setTextAlign")))
            aligns << call.args[0].toInt();
        EXPECT_EQ(aligns, c.aligns);
        // Whatever the call changed, the alignment and all six margins must be back at the
        // fixture's values.
        EXPECT_EQ(doc.engine.textAlign(), 3);
        EXPECT_EQ(doc.engine.marginLeft(), 1000);
        EXPECT_EQ(doc.engine.marginTop(), 500);
        EXPECT_EQ(doc.engine.marginRight(), 900);
        EXPECT_EQ(doc.engine.marginBottom(), 700);
        EXPECT_EQ(doc.engine.marginHeader(), 30);
        EXPECT_EQ(doc.engine.marginFooter(), 40);

        // Each call logs one item. It holds the full original text even when the box showed a cut
        // version.
        const QList<PrintedItem> items = doc.items();
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].Content.toString(), c.logged);
        EXPECT_FLOAT_EQ(items[0].PosX, c.x);
        EXPECT_FLOAT_EQ(items[0].PosY, c.y);
        EXPECT_EQ(items[0].PageNo, 1);
        // Items carry Init's font, Times New Roman 8, and ItemKind 1 for these line boxes. A
        // paragraph from m logs kind 0.
        EXPECT_EQ(items[0].FontName, QStringLiteral("Times New Roman"));
        EXPECT_EQ(items[0].FontSize, 8);
        EXPECT_EQ(items[0].ItemKind, 1);
        EXPECT_EQ(items[0].TextAlign, c.logAlign);
        // The key comes from the page number and the logged X, so both must match.
        EXPECT_EQ(items[0].ItemKey, zp::printing::itemlog::itemKey(1, c.x));
    }
}

TEST(CPrinterText, BadNumbersAreSkippedByRAndLButReachTheCallerOfC) {
    Document doc;
    // A missing Y for r, or a missing X for L, makes the call return 0 instead of throwing.
    EXPECT_EQ(doc.printer.r(QStringLiteral("x"), std::nullopt, 5), 0);
    EXPECT_EQ(doc.printer.L(QStringLiteral("x"), 5, std::nullopt), 0);
    // Nothing logged, margins put back; the box step goes on with what was formed.
    EXPECT_TRUE(doc.items()[0] == PrintedItem{});
    EXPECT_EQ(doc.engine.marginLeft(), 1000);
    EXPECT_EQ(doc.engine.textAlign(), 3);
    // c does not swallow the same failure: a missing Y must surface as zp::Error number 13.
    try {
        doc.printer.c(QStringLiteral("x"), std::nullopt);
        FAIL() << "c must pass the failure on";
    } catch (const zp::Error &e) {
        EXPECT_EQ(e.number(), 13);
    }
}

TEST(CPrinterText, ParagraphAndFittedBox) {
    Document doc;
    // A nonzero first-line indent lets the test see m clear it to 0 for the paragraph.
    doc.engine.setIndentFirst(50);
    // Flowing: Y is the bottom of the first line, from the top of the paper.
    const qint32 y = doc.printer.m(QStringLiteral("abcdefghij"), 30, 10, std::nullopt, 5.0, 2, false, 4.5);
    const QStringList log = doc.engine.log();
    // X is placed from the left margin, but Y is not offset by the top margin (compare the fitted
    // box below, which adds 500).
    EXPECT_TRUE(log.contains(QStringLiteral("setCurrentX(%1)").arg(1000 + tw(10))));
    EXPECT_TRUE(log.contains(QStringLiteral("setCurrentY(%1)").arg(tw(30) - 240)));
    // The right margin is moved so the column ends at X + Wid: 11906 - (1000 + 567 + 283.5) =
    // 10055.5.
    EXPECT_TRUE(log.contains(QStringLiteral("setMarginRight(%1)").arg(11906 - (1000 + tw(10) + tw(5)))));
    EXPECT_TRUE(log.contains(QStringLiteral("setLineSpacing(4.5mm)")));
    EXPECT_TRUE(log.contains(QStringLiteral("setIndentFirst(0)")));
    EXPECT_TRUE(log.contains(QStringLiteral("paragraph(abcdefghij)")));
    // Ten characters in a 283.5-twip column: four lines and one pitch after.
    const double endY = tw(30) - 240 + 5 * 240;
    // tw(30) is 1701, so endY is 1701 - 240 + 1200 = 2661 twips. 2661 / 56.7 is about 46.93, which
    // passes through float and rounds to 47.
    EXPECT_EQ(y, cPrinter::wholeMm(double(float(endY / 56.7))));
    EXPECT_EQ(doc.engine.marginLeft(), 1000);
    EXPECT_EQ(doc.engine.marginRight(), 900);
    EXPECT_EQ(doc.engine.textAlign(), 3);
    // Margins and alignment are put back, but the line spacing set for the paragraph stays on the
    // engine.
    EXPECT_EQ(doc.engine.lineSpacing(), QStringLiteral("4.5mm"));

    // Fitted: the box's top at Y, the engine's alignment set to Align for it.
    doc.engine.clearLog();
    // Giving a height of 8 mm switches m to a single fitted box. Its top is at Y: 500 + tw(38) -
    // tw(8) equals 500 + tw(30).
    doc.printer.m(QStringLiteral("abcd"), 30, 10, 8.0, std::nullopt, 7);
    EXPECT_EQ(doc.engine.log().filter(QStringLiteral("textBox(")),
              QStringList{box("abcd", 1000 + tw(10), 500 + tw(30 + 8.0) - tw(8), 400, tw(8))});
    EXPECT_EQ(doc.engine.textAlign(), 3);

    // The paragraph logs ItemKind 0 with the Align it was given (2). The fitted box logs ItemKind
    // 1 with TextAlign 0.
    const QList<PrintedItem> items = doc.items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].ItemKind, 0);
    EXPECT_EQ(items[0].TextAlign, 2);
    EXPECT_FLOAT_EQ(items[0].PosX, 10);
    EXPECT_FLOAT_EQ(items[0].PosY, 30);
    EXPECT_EQ(items[1].ItemKind, 1);
    EXPECT_EQ(items[1].TextAlign, 0);
}

TEST(CPrinterText, FitMemoToHoleByCharactersAndByWords) {
    // 100 twips a character, 240 a line: a 10 x 5 mm hole holds one line of five.
    struct Case {
        const char *memo;
        int height, width;
        bool dots, words;
        const char *fitted, *rest;
    };
    // With dots, five slots hold two characters plus "...". By words, the cut falls at a space and
    // the rest keeps that space. A single word too long for the hole fits nothing, and its rest
    // gains a leading space. A 1 mm width is narrower than one character, so nothing fits and the
    // whole memo is the rest.
    const Case cases[] = {
        {"abcd", 5, 10, false, false, "abcd", ""},
        {"abcdefgh", 5, 10, true, false, "ab...", "cdefgh"},
        {"abcdefgh", 5, 10, false, false, "abcde", "fgh"},
        {"abcdefgh", 5, 1, true, false, "", "abcdefgh"},
        {"ab cd efghij", 5, 10, false, true, "ab cd", " efghij"},
        {"abc defgh ij", 5, 10, false, true, "abc", " defgh ij"},
        {"abcdefghijk", 5, 10, false, true, "", " abcdefghijk"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.memo);
        Document doc;
        // The pen is placed at odd values so the checks below prove fitting measures without
        // moving it.
        doc.engine.setCurrentX(77);
        doc.engine.setCurrentY(88);
        // Starts with a stale value to prove the rest out-parameter is always overwritten,
        // including with "".
        QString rest = QStringLiteral("old");
        EXPECT_EQ(doc.printer.FitMemoToHole(QString::fromLatin1(c.memo), c.height, c.width, rest, c.dots, c.words),
                  QString::fromLatin1(c.fitted));
        EXPECT_EQ(rest, QString::fromLatin1(c.rest));
        EXPECT_EQ(doc.engine.marginLeft(), 1000);
        EXPECT_EQ(doc.engine.marginBottom(), 700);
        EXPECT_EQ(doc.engine.currentX(), 77);
        EXPECT_EQ(doc.engine.currentY(), 88);
    }
}

TEST(CPrinterDocument, InitSetsTheDocumentUp) {
    TempFolder temp;
    RecordingEngine engine;
    cPrinter printer;
    // Set before Init so the check on JumpLine shows Init keeps a value the caller already chose.
    printer.setJumpLine(200);
    // The preview flag is passed by reference; Init writes "S" back over the blank one.
    QString prt = QStringLiteral("   ");
    ASSERT_EQ(printer.Init(&engine, QStringLiteral("Relatório"), 0, prt), 0);
    EXPECT_EQ(prt, QStringLiteral("S"));
    // Init's document margins: top 6.5 mm, left 369 twips, bottom 0 and right 7 mm.
    EXPECT_EQ(engine.marginTop(), tw(6.5));
    // The page start puts back the document's left margin, a whole number of twips.
    EXPECT_EQ(engine.marginLeft(), 369);
    EXPECT_EQ(engine.marginBottom(), 0);
    EXPECT_EQ(engine.marginRight(), tw(7));
    EXPECT_EQ(engine.fontName(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(engine.fontSize(), 8);
    EXPECT_EQ(engine.documentName(), QStringLiteral("Relatório"));
    // "S" selects the preview: no setDirectPrinting(false) call, and the item log file exists
    // straight after Init.
    EXPECT_TRUE(engine.preview());
    EXPECT_FLOAT_EQ(float(printer.JumpLine()), 200.0f);
    EXPECT_TRUE(engine.log().contains(QStringLiteral("startDoc()")));
    EXPECT_FALSE(engine.log().contains(QStringLiteral("setDirectPrinting(false)")));
    EXPECT_TRUE(QFile::exists(printer.itemLogPath()));
    // The two start settings, 2 and 0.
    EXPECT_EQ(engine.startSetting(0), 2);
    EXPECT_EQ(engine.startSetting(1), 0);

    // "s" is not "S": straight to the printer.
    RecordingEngine direct;
    cPrinter second;
    QString lower = QStringLiteral("s");
    ASSERT_EQ(second.Init(&direct, QString(), 0, lower), 0);
    EXPECT_TRUE(direct.log().contains(QStringLiteral("setDirectPrinting(false)")));
    // With no jump line set, Init uses the page height converted to millimetres.
    EXPECT_FLOAT_EQ(float(second.JumpLine()), float(direct.pageHeight() / 56.7));

    // Height without width: the message and -1, paper already 256.
    RecordingEngine failing;
    // Held by unique_ptr so the printer can be destroyed mid-test, to see its log file go with it.
    auto owned = std::make_unique<cPrinter>();
    cPrinter &third = *owned;
    // The script records the boxes Init shows, which count and shown read back below.
    zp::ui::DialogScript script;
    // A height of 200 with no width fails with -1 and a critical message, after the paper size was
    // already set to 256.
    EXPECT_EQ(third.Init(&failing, QString(), 0, QStringLiteral("S"), std::nullopt, std::nullopt, false, 200.0), -1);
    EXPECT_EQ(failing.paperSize(), 256);
    ASSERT_EQ(script.count(zp::ui::ShownBox::Message), 1);
    EXPECT_TRUE(script.shown()[0].text.startsWith(QStringLiteral("Impressão de Documentos.\r")));
    EXPECT_EQ(script.shown()[0].style, zp::ui::mb::Critical);
    const QString failedLog = third.itemLogPath();
    EXPECT_TRUE(QFile::exists(failedLog));
    // Let go, the failed document leaves no log behind.
    owned.reset();
    EXPECT_FALSE(QFile::exists(failedLog));
}

TEST(CPrinterDocument, MarginsPageSizeRoundingAndAbort) {
    Document doc;
    // SetMargens changes only the top margin and zeroes the header and footer. Left, bottom and
    // right keep their values.
    doc.printer.SetMargens(12.0);
    EXPECT_EQ(doc.engine.marginTop(), tw(12));
    EXPECT_EQ(doc.engine.marginLeft(), 1000);
    EXPECT_EQ(doc.engine.marginBottom(), 700);
    EXPECT_EQ(doc.engine.marginRight(), 900);
    EXPECT_EQ(doc.engine.marginHeader(), 0);
    EXPECT_EQ(doc.engine.marginFooter(), 0);
    float t = 0, l = 0;
    doc.printer.GetMargens(&t, &l);
    // GetMargens reports the top in millimetres: twips divided by 56.7.
    EXPECT_FLOAT_EQ(t, float(double(tw(12)) / 56.7));
    // A NaN margin is refused with zp::Error rather than passed to the engine.
    EXPECT_THROW(doc.printer.SetMargens(std::nan("")), zp::Error);

    // A custom size sets paper size 256; GetPageSize returns height first, then width.
    doc.printer.SetPageSize(100.0, 50.0);
    EXPECT_EQ(doc.engine.paperSize(), 256);
    float h = 0, w = 0;
    doc.printer.GetPageSize(&h, &w);
    EXPECT_FLOAT_EQ(h, 100.0f);
    EXPECT_FLOAT_EQ(w, 50.0f);

    // wholeMm rounds halves to the even neighbour: 12.5 gives 12, 13.5 gives 14 and -2.5 gives -2.
    EXPECT_EQ(cPrinter::wholeMm(12.5), 12);
    EXPECT_EQ(cPrinter::wholeMm(13.5), 14);
    EXPECT_EQ(cPrinter::wholeMm(-2.5), -2);
    // CurX and CurY divide the engine's twips by 56.7 and round with wholeMm, so 12.5 mm reads 12
    // and 13.5 mm reads 14.
    doc.engine.setCurrentX(12.5 * 56.7);
    EXPECT_EQ(doc.printer.CurX(), 12);
    doc.engine.setCurrentY(13.5 * 56.7);
    EXPECT_EQ(doc.printer.CurY(), 14);

    doc.engine.clearLog();
    // Abort returns false and makes no call at all on the engine.
    EXPECT_FALSE(doc.printer.Abort());
    EXPECT_TRUE(doc.engine.log().isEmpty());
}

TEST(CPrinterDocument, CallersEnginePrintsAtShowAndOutlivesItsPrinter) {
    TempFolder temp;
    RecordingEngine engine;
    QString logPath;
    {
        auto printer = std::make_shared<cPrinter>();
        // The caller's engine with modal code 1: Show sends the job with print(false) and returns
        // 0. The item log is gone once Show returns.
        ASSERT_EQ(printer->Init(&engine, QStringLiteral("Doc"), 1, QStringLiteral("S")), 0);
        printer->L(QStringLiteral("texto"), 10, 10);
        logPath = printer->itemLogPath();
        EXPECT_EQ(printer->Show(), 0);
        EXPECT_TRUE(engine.log().contains(QStringLiteral("print(false)")));
        EXPECT_FALSE(QFile::exists(logPath));
    }
    // No notification reaches the released printer.
    engine.newPage();
    engine.endDoc();
}

TEST(CPrinterDocument, PageStampsAreLoggedOnTheirPages) {
    Document doc;
    doc.printer.L(QStringLiteral("um"), 10, 10);
    // PNP starts a second page, so Show has two pages to stamp.
    doc.printer.PNP();
    doc.printer.L(QStringLiteral("dois"), 10, 10);
    doc.engine.printError = 0;
    doc.printer.Show();
    // Show draws one "Página: n / total" box per page. The first reads 1 / 2, an overlay is opened
    // for page 2, and the preview ends on page 1.
    const QStringList boxes = doc.engine.log().filter(QStringLiteral("textBox(Página"));
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("textBox(Página: 1 / 2")));
    EXPECT_TRUE(doc.engine.log().contains(QStringLiteral("startOverlay(2, true)")));
    EXPECT_EQ(doc.engine.previewPage(), 1);
}

TEST(CPrinterDocument, PageEventsBreakAtJumpLineAndResumeTheParagraph) {
    TempFolder temp;
    RecordingEngine engine;
    cPrinter printer;
    printer.setJumpLine(100);
    printer.setInicialLine(40);
    std::vector<int> begun, ended;
    // PageBegin switches the font to Arial, to show whether that wins over the font saved at the
    // break.
    printer.PageBegin = [&](qint32 &page) {
        begun.push_back(page);
        engine.setFontName(QStringLiteral("Arial"));
    };
    printer.PageEnd = [&](qint32 &page) { ended.push_back(page); };
    ASSERT_EQ(printer.Init(&engine, QStringLiteral("Doc"), 0, QStringLiteral("S")), 0);
    printer.PFont(QStringLiteral("Courier New"));
    // A paragraph at Y 120, below the 100 mm jump line.
    printer.m(QStringLiteral("abc"), 120, 20);
    // Past the break line: the layout notification saves the font and moves the bottom margin.
    engine.setCurrentY(tw(101));
    // The layout notification, with Y past tw(101), makes the printer pull the bottom margin up to
    // the jump line.
    engine.raiseLayoutLine();
    EXPECT_EQ(engine.marginBottom(), engine.pageHeight() - tw(100));
    printer.PNP();
    // Page 1's begin comes from Init. PNP then ends page 1 and begins page 2.
    EXPECT_EQ(begun, (std::vector<int>{1, 2}));
    EXPECT_EQ(ended, (std::vector<int>{1}));
    // The saved font wins over the header's.
    EXPECT_EQ(engine.fontName(), QStringLiteral("Courier New"));
    // The new page also puts back the document's left margin of 369.
    EXPECT_EQ(engine.marginLeft(), 369);
}

TEST(CPrinterDocument, WaitAsksTheProgressWindow) {
    // The progress window refuses: ActInfo keeps the text it was given and returns false; close
    // counts its calls.
    struct Cancelling : zp::printing::ProgressWindow {
        QString info;
        int closed = 0;
        bool ActInfo(const QString &i, const QString &) override {
            info = i;
            return false;
        }
        void close() override { ++closed; }
    } progress;
    TempFolder temp;
    cPrinter printer;
    zp::ui::DialogScript script;
    // A null engine with modal code 1; Init still returns 0.
    ASSERT_EQ(printer.Init(nullptr, QStringLiteral("Doc"), 1, QStringLiteral("S")), 0);
    // With no progress window set, Wait returns true.
    EXPECT_TRUE(printer.Wait());
    zp::printing::setProgressWindow(&progress);
    // A window whose ActInfo returns false makes Wait return false and close it once. The text
    // names the current page.
    EXPECT_FALSE(printer.Wait());
    EXPECT_EQ(progress.info, QStringLiteral("Imprimindo Página 1"));
    EXPECT_EQ(progress.closed, 1);
    // Clears the process-wide progress window so later tests do not see this one.
    zp::printing::setProgressWindow(nullptr);
}

TEST(CPrinterDocument, ItemLogLifeWithThePreview) {
    TempFolder temp;
    zp::ui::DialogScript script;
    // Modal: gone once the window has closed, and the window lets go of its printer.
    std::weak_ptr<cPrinter> modal;
    {
        auto printer = std::make_shared<cPrinter>();
        modal = printer;
        ASSERT_EQ(printer->Init(nullptr, QStringLiteral("Modal"), 1, QStringLiteral("S")), 0);
        printer->L(QStringLiteral("x"), 10, 10);
        const QString path = printer->itemLogPath();
        // The modal Show runs one dialog. The log file is already deleted when Show returns.
        printer->Show();
        EXPECT_EQ(script.count(zp::ui::ShownBox::Dialog), 1);
        EXPECT_FALSE(QFile::exists(path));
    }
    // Once its last shared_ptr went out of scope the printer was freed, so the closed window holds
    // no reference to it.
    EXPECT_TRUE(modal.expired());
    // Non-modal: present while open, gone when it closes; the window keeps its printer.
    QString path;
    // QPointer turns null when the window is deleted, which the DeferredDelete checks depend on.
    QPointer<zp::ZVSPrint> window;
    std::weak_ptr<cPrinter> weak;
    {
        auto printer = std::make_shared<cPrinter>();
        ASSERT_EQ(printer->Init(nullptr, QStringLiteral("Livre"), 0, QStringLiteral("S")), 0);
        printer->L(QStringLiteral("x"), 10, 10);
        path = printer->itemLogPath();
        printer->Show(false);
        window = printer->previewWindow();
        weak = printer;
    }
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Livre"));
    // The non-modal window keeps its printer alive after the caller's shared_ptr is gone.
    EXPECT_FALSE(weak.expired());
    const QList<PrintedItem> items = zp::printing::ReadItemLog(path);
    // The item "x" plus the page stamp Show added for the single page.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].Content.toString(), QStringLiteral("Página: 1 / 1"));
    // Closing the window deletes the log and releases the printer. The window itself goes only
    // when deferred deletes run.
    window->close();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(weak.expired());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    // A printer released before Show leaves neither window nor log.
    {
        cPrinter printer;
        ASSERT_EQ(printer.Init(nullptr, QStringLiteral("Nada"), 0, QStringLiteral("S")), 0);
        path = printer.itemLogPath();
        // A preview window exists right after Init. Destroying the unshown printer removes both it
        // and the log.
        window = printer.previewWindow();
    }
    EXPECT_FALSE(QFile::exists(path));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

TEST(CPrinterDocument, ShowBranchesOnItsOwnPreview) {
    TempFolder temp;
    zp::ui::DialogScript script;
    struct Case {
        const char *what;
        qint16 modal;
        bool stamps, maximize;
        bool visible;
        int dialogs;
    };
    // Modal code 1 runs a dialog and leaves the window hidden. Code 2 also keeps it hidden but
    // shows no dialog.
    const Case cases[] = {
        {"non-modal, maximised, stamped", 0, true, true, true, 0},
        {"no stamps, not maximised", 0, false, false, true, 0},
        {"modal", 1, true, true, false, 1},
        {"modal code 2 stays hidden", 2, true, true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        auto printer = std::make_shared<cPrinter>();
        printer->setPrintPageNumbers(c.stamps);
        ASSERT_EQ(printer->Init(nullptr, QStringLiteral("Doc"), c.modal, QStringLiteral("S")), 0);
        // With a null engine, Init creates its own, reachable through VSPrinter.
        zp::printing::PrintEngine &e = *printer->VSPrinter();
        printer->L(QStringLiteral("um"), 10, 10);
        printer->PNP();
        // Preview page 2 and zoom 0 are set first, so the checks show exactly what Show changed.
        e.setPreviewPage(2);
        e.setZoomMode(0);
        const QString path = printer->itemLogPath();
        QPointer<zp::ZVSPrint> window = printer->previewWindow();
        // The 3 is the zoom mode used only when maximising.
        printer->Show(c.maximize, 3);
        EXPECT_EQ(script.count(zp::ui::ShownBox::Dialog), c.dialogs);
        // Stamping pages moves the preview back to page 1; without stamps it stays on 2.
        EXPECT_EQ(e.previewPage(), c.stamps ? 1 : 2);
        EXPECT_EQ(e.zoomMode(), c.maximize ? 3 : 0);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->isVisible(), c.visible);
        EXPECT_EQ(bool(window->windowState() & Qt::WindowMaximized), c.maximize);
        const QList<PrintedItem> items = zp::printing::ReadItemLog(path);
        // "um" plus one stamp on each of the two pages makes 3. Without stamps, or where a dialog
        // ran, only 1 item is read.
        EXPECT_EQ(items.size(), c.dialogs ? 1 : (c.stamps ? 3 : 1));
        // Closing a visible window lets it release the printer, so the weak_ptr check can pass.
        if (window->isVisible())
            window->close();
        std::weak_ptr<cPrinter> weak = printer;
        printer.reset();
        EXPECT_TRUE(weak.expired());
        // Removes any log left behind so the next case starts clean.
        QFile::remove(path);
    }
}

TEST(CPrinterDocument, SecondInitDeletesTheFirstLog) {
    TempFolder temp;
    RecordingEngine engine;
    cPrinter printer;
    ASSERT_EQ(printer.Init(&engine, QStringLiteral("Um"), 0, QStringLiteral("S")), 0);
    const QString first = printer.itemLogPath();
    // A second Init on the same printer deletes the first item log and opens a new one.
    ASSERT_EQ(printer.Init(&engine, QStringLiteral("Dois"), 0, QStringLiteral("S")), 0);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(printer.itemLogPath()));
    // LimpaTudo leaves the printer with no engine.
    printer.LimpaTudo();
    EXPECT_EQ(printer.VSPrinter(), nullptr);
}
