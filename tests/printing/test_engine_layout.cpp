// The real engine's layout: text boxes, paragraphs over pages, notifications
// and what handlers do inside them, measuring.

#include "printing/engine/displaylistengine.h"

#include <QFontInfo>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace zp::printing;

namespace {

// Checks the layout DisplayListEngine produces by reading the items it stores per page. textsOn
// collects a page's TextItems in display-list order, and topOf gives each line's top. Positions
// are compared in twips against margins, boxes and pitches measured with textHeight. Handler
// observes an engine through an EngineObservation, traces every notification and then runs an
// optional hook, so tests can change margins, font or position, or print, from inside a
// notification. The observation is reset before the handler goes. Further tests cover refused
// property values, paper sizes, zoom and preview page, and the wrapText line breaker.
std::vector<TextItem> textsOn(const DisplayListEngine &engine, int page) {
    std::vector<TextItem> out;
    // Pages are numbered from 1; at() throws for a page that does not exist.
    for (const PageItem &item : engine.pages().at(std::size_t(page - 1)).items)
        if (const auto *t = std::get_if<TextItem>(&item))
            out.push_back(*t);
    return out;
}

// Top edge of a line, e.g. baseline 2180 with ascent 180 gives 2000.
double topOf(const TextItem &t) { return t.baseline - t.ascent; }

// Calls the given functions on the notifications and keeps a trace.
struct Handler : PrintEngineObserver {
    QStringList trace;
    std::function<void(PrintEngine &)> onStarted, onEnded, onLayout;
    void pageStarted(PrintEngine &e) override {
        // The entry is written before the hook runs, so a nested notification raised by the hook
        // appears after it.
        trace << QStringLiteral("started %1").arg(e.currentPage());
        if (onStarted)
            onStarted(e);
    }
    void pageEnded(PrintEngine &e) override {
        trace << QStringLiteral("ended %1").arg(e.currentPage());
        if (onEnded)
            onEnded(e);
    }
    void layoutLine(PrintEngine &e) override {
        trace << QStringLiteral("layout");
        if (onLayout)
            onLayout(e);
    }
    void documentEnded(PrintEngine &) override { trace << QStringLiteral("document ended"); }
};

QString numberedLines(int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("Linha %1").arg(i);
    // Lines are joined with CR LF, which the wrapper treats as one break, so each "Linha n"
    // becomes one line on a wide page.
    return lines.join(QStringLiteral("\r\n"));
}

// A small page: 200 twips margins, room for `lines` lines of 10 pt Arial.
void smallPage(DisplayListEngine &e, int lines) {
    e.setFontName(QStringLiteral("Arial"));
    e.setFontSize(10);
    const double pitch = e.textHeight(QStringLiteral("x"));
    e.setMarginTop(200);
    e.setMarginBottom(200);
    e.setMarginLeft(300);
    e.setMarginRight(300);
    e.setPageWidth(6000);
    e.setPageHeight(400 + pitch * lines + pitch / 2);
}

} // namespace

TEST(EngineLayout, TextBoxAlignmentCodesPlaceTheLines) {
    struct Case {
        int code;
        int horizontal;
        int vertical;
    }; // 0 left/top, 1 centre/bottom... see below
    // horizontal: 0 left, 1 centre, 2 right, 3 justified; vertical: 0 top, 1 bottom, 2 middle
    const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 0, 1}, {4, 1, 1},  {5, 2, 1},
                          {6, 0, 2}, {7, 1, 2}, {8, 2, 2}, {9, 3, 0}, {10, 3, 1}, {11, 3, 2}};
    const QString text = QStringLiteral("um dois três quatro cinco seis sete oito nove dez onze doze");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        DisplayListEngine e;
        e.startDoc();
        e.setTextAlign(c.code);
        const double left = 1000, top = 2000, width = 3000, height = 2000;
        e.textBox(text, left, top, width, height, false);
        const auto lines = textsOn(e, 1);
        ASSERT_GE(lines.size(), 2u);
        const double pitch = e.textHeight(QStringLiteral("x"));
        // Worked example: with pitch 230 and three lines the block is 690, so bottom alignment
        // puts it at 2000 + 2000 - 690 = 3310 and middle at 2655.
        const double block = double(lines.size()) * pitch;
        const double expectedTop = c.vertical == 0   ? top
                                   : c.vertical == 1 ? top + height - block
                                                     : top + (height - block) / 2;
        EXPECT_NEAR(topOf(lines.front()), expectedTop, 0.01);
        const TextItem &first = lines.front();
        switch (c.horizontal) {
        case 0:
            EXPECT_NEAR(first.left, left, 0.01);
            EXPECT_LT(first.width, width);
            break;
        case 1: EXPECT_NEAR(first.left + first.width / 2, left + width / 2, 0.01); break;
        case 2: EXPECT_NEAR(first.left + first.width, left + width, 0.01); break;
        case 3:
            EXPECT_NEAR(first.left, left, 0.01);
            EXPECT_NEAR(first.width, width, 0.01); // filled, but not the last line
            EXPECT_GT(first.wordSpacing, 0);
            EXPECT_EQ(lines.back().wordSpacing, 0);
            break;
        }
        // No alignment may push a line past the right edge of the box.
        for (const TextItem &line : lines)
            EXPECT_LE(line.left + line.width, left + width + 0.01);
        EXPECT_DOUBLE_EQ(e.currentY(), e.marginTop()); // a text box never moves the position
    }
}

TEST(EngineLayout, TextBoxFillsWithTheBrushFirstAndIsNotClipped) {
    DisplayListEngine e;
    e.startDoc();
    e.setBrushStyle(brush::Solid);
    e.setBrushColor(0x00FF00);
    // The box is only 100 high for three lines; the fill must come first, then one item per line.
    e.textBox(QStringLiteral("linha um\nlinha dois\nlinha três"), 1000, 1000, 3000, 100, true);
    const auto &items = e.pages()[0].items;
    // One fill rectangle plus three text lines and nothing else, so the solid brush adds no
    // outline item.
    ASSERT_EQ(items.size(), 4u);
    const auto *fill = std::get_if<RectItem>(&items[0]);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->rect, QRectF(1000, 1000, 3000, 100));
    EXPECT_EQ(fill->brush.colour, QColor(0, 255, 0));
    EXPECT_FALSE(fill->outline);
    EXPECT_GT(topOf(std::get<TextItem>(items[3])), 1100); // the box's height does not cut the text
}

TEST(EngineLayout, ParagraphOverThreePagesRaisesLayoutBeforeEachLineAndBreaksPages) {
    DisplayListEngine e;
    smallPage(e, 5);
    Handler h;
    std::vector<int> linesPlacedAtLayout;
    // Counts every line already placed on any page each time layoutLine fires; the expected counts
    // 0 to 11 show the notification comes before its line is placed.
    h.onLayout = [&](PrintEngine &) {
        int count = 0;
        for (std::size_t p = 1; p <= e.pages().size(); ++p)
            count += int(textsOn(e, int(p)).size());
        linesPlacedAtLayout.push_back(count);
    };
    std::optional<EngineObservation> watchH;
    watchH.emplace(e, h);
    e.startDoc();
    e.paragraph(numberedLines(12));
    e.endDoc();
    watchH.reset();

    QStringList expected = {QStringLiteral("started 1")};
    for (int line = 1; line <= 12; ++line) {
        expected << QStringLiteral("layout");
        if (line == 6 || line == 11)
            expected << QStringLiteral("ended %1").arg(line == 6 ? 1 : 2)
                     << QStringLiteral("started %1").arg(line == 6 ? 2 : 3);
    }
    expected << QStringLiteral("ended 3") << QStringLiteral("document ended");
    EXPECT_EQ(h.trace, expected);
    std::vector<int> expectedCounts(12);
    for (int i = 0; i < 12; ++i)
        expectedCounts[std::size_t(i)] = i;
    EXPECT_EQ(linesPlacedAtLayout, expectedCounts);

    // Twelve lines at five per page: 5, 5 and 2.
    ASSERT_EQ(e.pageCount(), 3);
    EXPECT_EQ(textsOn(e, 1).size(), 5u);
    EXPECT_EQ(textsOn(e, 2).size(), 5u);
    ASSERT_EQ(textsOn(e, 3).size(), 2u);
    EXPECT_EQ(textsOn(e, 2).front().text, QStringLiteral("Linha 6"));
    EXPECT_EQ(textsOn(e, 3).back().text, QStringLiteral("Linha 12"));
    const double pitch = e.textHeight(QStringLiteral("x"));
    EXPECT_NEAR(topOf(textsOn(e, 2).front()), 200, 0.01); // a new page starts at the top margin
    const double lastBottom = topOf(textsOn(e, 3).back()) + pitch;
    // The paragraph leaves one blank pitch after itself, and currentX returns to the 300 left
    // margin.
    EXPECT_NEAR(e.currentY(), lastBottom + pitch, 0.01); // one pitch below the last line
    EXPECT_DOUBLE_EQ(e.currentX(), 300);
}

TEST(EngineLayout, PageStartedHandlerDrawsAHeaderAndChangesMarginsAndFontMidParagraph) {
    DisplayListEngine e;
    smallPage(e, 4);
    Handler h;
    // Page 1 is started by startDoc and skipped; from page 2 on, the hook draws a header and
    // changes margin, font size and position before the paragraph's next line is placed.
    h.onStarted = [](PrintEngine &engine) {
        if (engine.currentPage() < 2)
            return;
        engine.textBox(QStringLiteral("Cabeçalho"), 0, 0, 3000, 150, false);
        engine.setMarginLeft(900);
        engine.setFontSize(14);
        engine.setCurrentY(400);
    };
    std::optional<EngineObservation> watchH;
    watchH.emplace(e, h);
    e.startDoc();
    e.paragraph(numberedLines(8));
    watchH.reset();

    ASSERT_GE(e.pageCount(), 2);
    const auto page2 = textsOn(e, 2);
    ASSERT_GE(page2.size(), 2u);
    EXPECT_EQ(page2[0].text, QStringLiteral("Cabeçalho"));
    EXPECT_EQ(page2[1].text, QStringLiteral("Linha 5"));
    EXPECT_NEAR(page2[1].left, 900, 0.01);
    EXPECT_NEAR(topOf(page2[1]), 400, 0.01);
    EXPECT_EQ(page2[1].font.pixelSize(), 280); // 14 pt in twips
    EXPECT_EQ(textsOn(e, 1).back().font.pixelSize(), 200);
    // The rest was wrapped with the bigger font: fewer lines fit page 2.
    const double pitch14 = e.textHeight(QStringLiteral("x"));
    for (const TextItem &t : page2) {
        if (t.text != QStringLiteral("Cabeçalho")) {
            EXPECT_LE(topOf(t) + pitch14, e.pageHeight() - 200 + 0.01);
        }
    }
}

TEST(EngineLayout, PageStartedHandlerMayPrintItsOwnParagraph) {
    DisplayListEngine e;
    smallPage(e, 4);
    Handler h;
    h.onStarted = [](PrintEngine &engine) {
        // A paragraph printed from inside the page-started notification of another paragraph.
        if (engine.currentPage() >= 2)
            engine.paragraph(QStringLiteral("Continuação"));
    };
    std::optional<EngineObservation> watchH;
    watchH.emplace(e, h);
    e.startDoc();
    e.paragraph(numberedLines(6));
    watchH.reset();

    ASSERT_EQ(e.pageCount(), 2);
    const auto page2 = textsOn(e, 2);
    // Four lines on page 1, then the handler's line, Linha 5 and Linha 6 on page 2.
    ASSERT_EQ(page2.size(), 3u);
    const double pitch = e.textHeight(QStringLiteral("x"));
    EXPECT_EQ(page2[0].text, QStringLiteral("Continuação"));
    EXPECT_EQ(page2[1].text, QStringLiteral("Linha 5"));
    // The nested paragraph leaves a blank pitch after itself, so the outer one resumes two pitches
    // below it.
    EXPECT_NEAR(topOf(page2[1]), topOf(page2[0]) + 2 * pitch, 0.01); // below the handler's paragraph
}

TEST(EngineLayout, PageTooShortForOneLinePlacesOneLinePerPage) {
    DisplayListEngine e;
    smallPage(e, 0); // room for half a line
    e.startDoc();
    e.paragraph(numberedLines(3));
    // No line fits even an empty page, so the first line moves off page 1 and then each page takes
    // one line regardless: one empty page plus three.
    ASSERT_EQ(e.pageCount(), 4); // the first line misfits page 1 too
    EXPECT_TRUE(textsOn(e, 1).empty());
    for (int p = 2; p <= 4; ++p)
        EXPECT_EQ(textsOn(e, p).size(), 1u) << p;
}

TEST(EngineLayout, ParagraphWrapsBetweenMarginsWithIndentAndSpacing) {
    DisplayListEngine e;
    e.startDoc();
    e.setMarginLeft(1000);
    e.setMarginRight(1000);
    e.setIndentFirst(500);
    // Spacing given as text with a unit; 5 mm at 1440 twips per inch is about 283.46 twips, the
    // pitch checked below.
    e.setLineSpacing(QStringLiteral("5mm"));
    e.setCurrentY(3000);
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("palavra ");
    e.paragraph(text.trimmed());
    const auto lines = textsOn(e, 1);
    ASSERT_GE(lines.size(), 3u);
    // The first line starts 500 in from the 1000 margin; later lines start at the margin.
    EXPECT_NEAR(lines[0].left, 1500, 0.01);
    EXPECT_NEAR(lines[1].left, 1000, 0.01);
    const double pitch = 5 * 1440 / 25.4;
    EXPECT_NEAR(topOf(lines[1]) - topOf(lines[0]), pitch, 0.01);
    for (const TextItem &t : lines)
        EXPECT_LE(t.left + t.width, e.pageWidth() - 1000 + 0.01);
    // Lines plus one extra pitch, e.g. three lines from 3000 end at 3000 + 4 * 283.46 = 4133.86.
    EXPECT_NEAR(e.currentY(), 3000 + double(lines.size() + 1) * pitch, 0.01);
}

TEST(EngineLayout, ParagraphHeightIsMeasuredWhenRead) {
    DisplayListEngine e;
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("medida ");
    // Only the text is stored; the heights below follow margin, font and spacing set afterwards,
    // so each read lays the text out again.
    e.setParagraphToMeasure(text);
    const double wide = e.paragraphHeight();
    e.setMarginRight(e.pageWidth() / 2); // after setting the text
    const double narrow = e.paragraphHeight();
    EXPECT_GT(narrow, wide);
    e.setFontSize(20);
    EXPECT_GT(e.paragraphHeight(), narrow);
    e.setLineSpacing(QStringLiteral("10mm"));
    // With 10 mm spacing the height must be a whole number of 566.93-twip lines.
    EXPECT_NEAR(std::fmod(e.paragraphHeight(), 10 * 1440 / 25.4), 0, 0.01);
    EXPECT_EQ(e.paragraphToMeasure(), text);
}

TEST(EngineLayout, MeasuringEqualsDrawing) {
    DisplayListEngine e;
    e.setFontName(QStringLiteral("Times New Roman"));
    e.setFontSize(11);
    e.setIndentFirst(400);
    const QString text =
        QStringLiteral("O que se mede é o que se desenha: quebras de linha\r\ne posições fixadas "
                       "uma só vez, com a mesma métrica, para a pré-visualização, a impressora e o PDF.");
    e.setParagraphToMeasure(text);
    const double measured = e.paragraphHeight();
    e.startDoc();
    e.setCurrentY(2000);
    e.paragraph(text);
    const double pitch = e.textHeight(QStringLiteral("x"));
    // Drawing adds one pitch after the last line, so subtracting it and the start gives the
    // measured height; the CR LF forces a break in both.
    EXPECT_NEAR(e.currentY() - pitch - 2000, measured, 0.01);
    EXPECT_NEAR(double(textsOn(e, 1).size()) * pitch, measured, 0.01);

    // A box as wide as the measured text keeps it on one line.
    const QString one = QStringLiteral("Uma linha medida à justa");
    e.setTextToMeasure(one);
    EXPECT_DOUBLE_EQ(e.measuredWidth(), e.textWidth(one));
    // A box exactly measuredWidth wide must not wrap the text, matching the rule that a line of
    // exactly the width stays whole.
    e.textBox(one, 1000, 8000, e.measuredWidth(), e.measuredHeight(), false);
    const auto lines = textsOn(e, 1);
    EXPECT_EQ(lines.back().text, one);
    EXPECT_NEAR(e.measuredHeight(), pitch, 0.01);
}

TEST(EngineLayout, PropertiesReadBackAsSet) {
    DisplayListEngine e;
    e.setFontName(QStringLiteral("Times New Roman"));
    EXPECT_EQ(e.fontName(), QStringLiteral("Times New Roman"));
    // The test requires each requested family to resolve to the listed Liberation family.
    EXPECT_EQ(QFontInfo(layoutFont({QStringLiteral("Times New Roman"), 10})).family(),
              QStringLiteral("Liberation Serif"));
    EXPECT_EQ(QFontInfo(layoutFont({QStringLiteral("Courier New"), 10})).family(), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(QFontInfo(layoutFont({QStringLiteral("Arial"), 10})).family(), QStringLiteral("Liberation Sans"));
    // The checks below require the returned EngineFont to change the engine's own font: size and
    // bold set on it read back from e.
    EngineFont font = e.font();
    font.setSize(9.5);
    font.setBold(true);
    e.setFontStrikethru(true);
    EXPECT_DOUBLE_EQ(e.fontSize(), 9.5);
    EXPECT_TRUE(e.fontBold());
    EXPECT_TRUE(font.Bold());
    EXPECT_FALSE(font.Underline());
    EXPECT_TRUE(e.fontStrikethru());
    // Each index keeps its own value; writing index 1 leaves index 0 at 2.
    e.setStartSetting(0, 2);
    e.setStartSetting(1, 0);
    EXPECT_EQ(e.startSetting(0), 2);
    e.setDirectPrinting(false);
    e.setPhysicalPage(true);
    e.setDeviceName(QStringLiteral("Nenhuma"));
    e.setDocumentName(QStringLiteral("Encomenda"));
    e.setMarginHeader(100);
    e.setMarginFooter(200);
    EXPECT_FALSE(e.directPrinting());
    EXPECT_TRUE(e.physicalPage());
    EXPECT_EQ(e.deviceName(), QStringLiteral("Nenhuma"));
    EXPECT_EQ(e.documentName(), QStringLiteral("Encomenda"));
    EXPECT_DOUBLE_EQ(e.marginHeader() + e.marginFooter(), 300);
}

TEST(EngineLayout, PaperCodesAndOrientation) {
    struct Case {
        int code;
        double width, height;
    };
    const Case cases[] = {{paper::Letter, 12240, 15840}, {paper::Legal, 12240, 20160}, {paper::Executive, 10440, 15120},
                          {paper::A3, 16838, 23811},     {paper::A4, 11906, 16838},    {paper::A5, 8391, 11906}};
    for (const Case &c : cases) {
        DisplayListEngine e;
        e.setPaperSize(c.code);
        EXPECT_EQ(e.paperSize(), c.code);
        EXPECT_DOUBLE_EQ(e.pageWidth(), c.width);
        // Landscape swaps the two dimensions and Portrait swaps them back.
        e.setOrientation(orientation::Landscape);
        EXPECT_DOUBLE_EQ(e.pageWidth(), c.height) << c.code; // longer side across
        EXPECT_DOUBLE_EQ(e.pageHeight(), c.width);
        e.setOrientation(orientation::Portrait);
        EXPECT_DOUBLE_EQ(e.pageHeight(), c.height);
    }
    DisplayListEngine e;
    // Setting a page dimension directly switches the paper code to paper::User.
    e.setPageHeight(5000);
    EXPECT_EQ(e.paperSize(), paper::User);
    EXPECT_DOUBLE_EQ(e.pageHeight(), 5000);
}

TEST(EngineLayout, RefusedCodesFailWithInvalidValueAndChangeNothing) {
    struct Case {
        const char *what;
        std::function<void(DisplayListEngine &)> write;
        std::function<QVariant(DisplayListEngine &)> read;
    };
    const Case cases[] = {
        {"orientation 2", [](auto &e) { e.setOrientation(2); }, [](auto &e) { return QVariant(e.orientation()); }},
        {"paper 3", [](auto &e) { e.setPaperSize(3); }, [](auto &e) { return QVariant(e.paperSize()); }},
        {"paper 0", [](auto &e) { e.setPaperSize(0); }, [](auto &e) { return QVariant(e.paperSize()); }},
        {"zoom mode 5", [](auto &e) { e.setZoomMode(5); }, [](auto &e) { return QVariant(e.zoomMode()); }},
        {"zoom 9", [](auto &e) { e.setZoom(9); }, [](auto &e) { return QVariant(e.zoom()); }},
        {"zoom 401", [](auto &e) { e.setZoom(401); }, [](auto &e) { return QVariant(e.zoom()); }},
        {"alignment 12", [](auto &e) { e.setTextAlign(12); }, [](auto &e) { return QVariant(e.textAlign()); }},
        {"alignment -1", [](auto &e) { e.setTextAlign(-1); }, [](auto &e) { return QVariant(e.textAlign()); }},
        {"brush 8", [](auto &e) { e.setBrushStyle(8); }, [](auto &e) { return QVariant(e.brushStyle()); }},
        {"pen 6", [](auto &e) { e.setPenStyle(6); }, [](auto &e) { return QVariant(e.penStyle()); }},
        {"pen width -1", [](auto &e) { e.setPenWidth(-1); }, [](auto &e) { return QVariant(e.penWidth()); }},
        {"spacing 4,5mm", [](auto &e) { e.setLineSpacing(QStringLiteral("4,5mm")); },
         [](auto &e) { return QVariant(e.lineSpacing()); }},
        {"spacing 12pt", [](auto &e) { e.setLineSpacing(QStringLiteral("12pt")); },
         [](auto &e) { return QVariant(e.lineSpacing()); }},
        {"font size 0", [](auto &e) { e.setFontSize(0); }, [](auto &e) { return QVariant(e.fontSize()); }},
        {"page width 0", [](auto &e) { e.setPageWidth(0); }, [](auto &e) { return QVariant(e.pageWidth()); }},
        {"margin NaN", [](auto &e) { e.setMarginLeft(std::nan("")); },
         [](auto &e) { return QVariant(e.marginLeft()); }},
        {"overlay page 2 of 1", [](auto &e) { e.startOverlay(2, true); },
         [](auto &e) { return QVariant(e.currentPage()); }},
        {"overlay without keep", [](auto &e) { e.startOverlay(1, false); },
         [](auto &e) { return QVariant(e.currentPage()); }},
        {"picture with one size",
         [](auto &e) { e.drawPicture(QImage(4, 4, QImage::Format_RGB32), 0, 0, 100.0, std::nullopt); },
         [](auto &e) { return QVariant(int(e.pages()[0].items.size())); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DisplayListEngine e;
        e.startDoc();
        const QVariant before = c.read(e);
        // A write that does not throw fails the case; one that throws must carry number 380 and
        // that description, and either way the read-back value must equal the one taken before.
        try {
            c.write(e);
            ADD_FAILURE() << "accepted";
        } catch (const zp::Error &error) {
            EXPECT_EQ(error.number(), 380);
            EXPECT_EQ(error.description(), QStringLiteral("Valor de propriedade inválido"));
        }
        EXPECT_EQ(c.read(e), before);
    }
}

TEST(EngineLayout, ZoomWritesAndPageShownIsClamped) {
    DisplayListEngine e;
    int zoomChanges = 0, byCode = 0, counts = 0;
    // Counts three kinds of notification through pointers into the test's locals.
    struct Counter : PrintEngineObserver {
        int *zoom, *byCode, *counts;
        void zoomChanged(PrintEngine &) override { ++*zoom; }
        void previewPageChangedByCode(PrintEngine &) override { ++*byCode; }
        void pageCountChanged(PrintEngine &) override { ++*counts; }
    } counter;
    counter.zoom = &zoomChanges;
    counter.byCode = &byCode;
    counter.counts = &counts;
    std::optional<EngineObservation> watchCounter;
    watchCounter.emplace(e, counter);
    // Writing the zoom it already has raises no zoomChanged.
    e.setZoom(e.zoom()); // the zoom it has: nothing changes
    EXPECT_EQ(zoomChanges, 0);
    EXPECT_EQ(e.zoomMode(), zoommode::ActualSize);
    e.setZoom(150);
    EXPECT_EQ(e.zoomMode(), zoommode::Percentage);
    EXPECT_EQ(e.zoom(), 150);
    // ReducedPages sets zoom to 25; with the 150 write that makes exactly two zoom changes.
    e.setZoomMode(zoommode::ReducedPages);
    EXPECT_EQ(e.zoom(), 25);
    EXPECT_EQ(zoomChanges, 2);
    e.startDoc();
    e.newPage();
    e.newPage();
    // startDoc's page plus two newPage calls raise pageCountChanged three times.
    EXPECT_EQ(counts, 3);
    // Out-of-range pages clamp to 1..3, and each clamped write still counts as a change made by
    // code.
    e.setPreviewPage(9);
    EXPECT_EQ(e.previewPage(), 3);
    e.setPreviewPage(-4);
    EXPECT_EQ(e.previewPage(), 1);
    EXPECT_EQ(byCode, 2);
    watchCounter.reset();
}

TEST(EngineLayout, WrappingBreaksAtBlanksLineBreaksAndInsideLongWords) {
    // 10 pt Arial metrics; word and two are the exact widths of one and two words, used as wrap
    // widths.
    const TextMetrics m(layoutFont({QStringLiteral("Arial"), 10}), 0);
    const double word = m.advance(QStringLiteral("palavra"));
    const double two = m.advance(QStringLiteral("palavra palavra"));
    struct Case {
        const char *what;
        QString text;
        double width;
        QStringList lines;
    };
    const Case cases[] = {
        {"empty text: one empty line", QString(), 1000, {QString()}},
        {"CR LF and LF",
         QStringLiteral("um\r\ndois\ntrês"),
         0,
         {QStringLiteral("um"), QStringLiteral("dois"), QStringLiteral("três")}},
        {"final line break: an empty last line", QStringLiteral("um\n"), 5000, {QStringLiteral("um"), QString()}},
        {"lone CR is a character", QStringLiteral("a\rb"), 0, {QStringLiteral("a\rb")}},
        {"two words a line, blanks dropped at the break",
         QStringLiteral("palavra palavra   palavra palavra palavra"),
         two,
         {QStringLiteral("palavra palavra"), QStringLiteral("palavra palavra"), QStringLiteral("palavra")}},
        {"exactly the width stays on one line",
         QStringLiteral("palavra palavra"),
         two,
         {QStringLiteral("palavra palavra")}},
        {"a word wider than the line breaks between characters",
         QStringLiteral("palavrapalavra"),
         word,
         {QStringLiteral("palavra"), QStringLiteral("palavra")}},
        {"no width: no wrapping",
         QStringLiteral("palavra palavra palavra"),
         0,
         {QStringLiteral("palavra palavra palavra")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList got;
        for (const WrappedLine &line : wrapText(c.text, c.width, 0, m))
            got << c.text.mid(line.start, line.length);
        EXPECT_EQ(got, c.lines);
    }
    // A long paragraph: every line fits and no character is lost but the blanks at breaks.
    QString text;
    // The numbers run from 0 to 999, so token lengths differ.
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("p%1 ").arg(i * 7919 % 1000);
    QString joined;
    for (const WrappedLine &line : wrapText(text, 4000, 0, m)) {
        // Each line must fit 4000 within a small margin, and its stored width must equal a fresh
        // measurement of its text.
        EXPECT_LE(m.advance(text.mid(line.start, line.length)), 4000.01);
        EXPECT_NEAR(line.width, m.advance(text.mid(line.start, line.length)), 1e-9);
        joined += text.mid(line.start, line.length) + QLatin1Char(' ');
    }
    EXPECT_EQ(joined.simplified(), text.simplified());
}
