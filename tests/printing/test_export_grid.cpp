// The export grid without widgets: layout of logged texts into columns and
// rows, header letters, the stable sorts against a plain bubble sort, and the
// texts of logged values.

#include "common/text/currency.h"
#include "printing/cPrinter.h"
#include "printing/itemlog.h"
#include "printing/preview/exportgrid.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace zp::printing;

namespace {

// Each item gets Arial 10 and an ItemKey built from its page and x, and its alignment defaults to
// 0.
PrintedItem item(float x, float y, const QString &text, qint32 page = 1, qint16 align = 0) {
    PrintedItem i;
    i.PosX = x;
    i.PosY = y;
    i.PageNo = page;
    i.Content = text;
    i.ItemKey = itemlog::itemKey(page, x);
    i.FontName = QStringLiteral("Arial");
    i.FontSize = 10;
    i.TextAlign = align;
    return i;
}

// AssignGridCells fills in the column and row counts, which FillPreviewGrid needs, so it has to
// run first.
GridLayout layout(QList<PrintedItem> items) {
    int columns = 0, rows = 0;
    AssignGridCells(items, columns, rows);
    return FillPreviewGrid(items, columns, rows);
}

// "B2" -> text of each cell with an item; each is also found where it is.
std::map<QString, QString> cellsOf(const GridLayout &g) {
    // Each cell must also be what find returns for its own row and column, so the lookup agrees
    // with the cell list. Keys read like B2: column letters, then the row number.
    std::map<QString, QString> cells;
    for (const GridCell &cell : g.cells) {
        EXPECT_EQ(g.find(cell.row, cell.column), &cell);
        cells[columnLetters(cell.column) + QString::number(cell.row)] = cell.text;
    }
    return cells;
}

const GridCell &at(const GridLayout &g, int row, int column) {
    // A missing cell records a failure and yields the static empty cell, so later checks read
    // defaults instead of following a null pointer.
    static const GridCell none;
    const GridCell *cell = g.find(row, column);
    EXPECT_NE(cell, nullptr) << row << "," << column;
    return cell ? *cell : none;
}

} // namespace

TEST(ExportGrid, LayoutCases) {
    struct Case {
        const char *name;
        QList<PrintedItem> items;
        int columns, rows;
        std::map<QString, QString> cells;
    };
    // Worked case: a, b and c at y 20 with x 10, 50 and 90 take columns A, B and C of row 1, and d
    // at y 25 and x 10 goes to A2. The other cases show that columns depend on x alone across
    // pages, that x values 0.001 apart stay apart, that a later item wins a shared cell, that rows
    // order by page then y, and that equal y on consecutive pages shares a row.
    const Case cases[] = {
        {"three texts on a line and one below",
         {item(10, 20, "a"), item(50, 20, "b"), item(90, 20, "c"), item(10, 25, "d")},
         3,
         2,
         {{"A1", "a"}, {"B1", "b"}, {"C1", "c"}, {"A2", "d"}}},
        {"same x on pages 1 and 2 share a column",
         {item(10, 20, "p1", 1), item(10, 30, "p2", 2)},
         1,
         2,
         {{"A1", "p1"}, {"A2", "p2"}}},
        {"x 10 and 10.001 are two columns",
         {item(10, 20, "a"), item(10.001f, 20, "b")},
         2,
         1,
         {{"A1", "a"}, {"B1", "b"}}},
        {"a later text at the same place replaces the earlier",
         {item(10, 20, "antes"), item(10, 20, "depois")},
         1,
         1,
         {{"A1", "depois"}}},
        {"pages in order whatever the log order",
         {item(10, 50, "p2", 2), item(10, 80, "p1", 1)},
         1,
         2,
         {{"A1", "p1"}, {"A2", "p2"}}},
        {"last of a page and first of the next share a row at the same y",
         {item(10, 20, "p1", 1), item(50, 20, "p2", 2)},
         2,
         1,
         {{"A1", "p1"}, {"B1", "p2"}}},
        {"rows by y within the page, columns by x",
         {item(90, 30, "c2"), item(10, 30, "a2"), item(50, 10, "b1")},
         3,
         2,
         {{"B1", "b1"}, {"A2", "a2"}, {"C2", "c2"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const GridLayout g = layout(c.items);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.rows, c.rows);
        EXPECT_EQ(cellsOf(g), c.cells);
    }
}

// Alignment codes 0, 1 and 2 map to Left, Centre and Right; 3 keeps the grid's default.
TEST(ExportGrid, AlignmentAndFontOfEachCell) {
    QList<PrintedItem> items = {item(10, 20, "esq", 1, 0), item(20, 20, "centro", 1, 1), item(30, 20, "dir", 1, 2),
                                item(40, 20, "parágrafo", 1, 3)};
    items[1].FontName = QStringLiteral("Times New Roman");
    items[1].FontSize = 14;
    items[1].FontBold = items[1].FontItalic = items[1].FontUnderline = true;
    const GridLayout g = layout(items);
    ASSERT_EQ(g.columns, 4);
    EXPECT_EQ(at(g, 1, 1).align, gridalign::Left);
    EXPECT_EQ(at(g, 1, 2).align, gridalign::Centre);
    EXPECT_EQ(at(g, 1, 3).align, gridalign::Right);
    EXPECT_EQ(at(g, 1, 4).align, gridalign::Default); // justified keeps the grid's own
    const GridCell &b = at(g, 1, 2);
    EXPECT_EQ(b.fontName, QStringLiteral("Times New Roman"));
    EXPECT_EQ(b.fontSize, 14);
    EXPECT_TRUE(b.bold && b.italic && b.underline);
    EXPECT_FALSE(at(g, 1, 1).bold);
    // A justified text over a right-aligned one takes its place and keeps its alignment.
    const GridLayout over = layout({item(10, 20, "dir", 1, 2), item(10, 20, "parágrafo", 1, 3)});
    EXPECT_EQ(at(over, 1, 1).text, QStringLiteral("parágrafo"));
    EXPECT_EQ(at(over, 1, 1).align, gridalign::Right);
}

// An empty log still yields a 1 by 1 grid whose single cell has no text, not a grid with no cells.
TEST(ExportGrid, EmptyLogIsOneEmptyCell) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vazio.dat"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const GridLayout g = layoutItemLog(path);
    EXPECT_EQ(g.columns, 1);
    EXPECT_EQ(g.rows, 1);
    EXPECT_EQ(at(g, 1, 1).text, QString());
}

// Letters count in base 26 with no zero digit: 27 is AA, 52 is AZ, 53 is BA and 703 is AAA, while
// 0 gives no letters.
TEST(ExportGrid, ColumnLetters) {
    const std::pair<int, const char *> cases[] = {{1, "A"},    {26, "Z"},    {27, "AA"},   {52, "AZ"}, {53, "BA"},
                                                  {702, "ZZ"}, {703, "AAA"}, {704, "AAB"}, {0, ""}};
    for (const auto &[n, letters] : cases)
        EXPECT_EQ(columnLetters(n), QString::fromLatin1(letters)) << n;
}

// SortPrintedItems must give exactly the order of a bubble sort that swaps only when strictly
// greater, so items that tie keep their input order. Each mode is checked: C by x, L by row sort
// text, and the empty mode by ItemKey.
TEST(ExportGrid, StableSortMatchesBubbleSort) {
    // The plain bubble sort that swaps only a greater element with the next.
    auto bubble = [](QList<PrintedItem> items, auto greater) {
        bool swapped = true;
        while (swapped) {
            swapped = false;
            for (qsizetype i = 0; i + 1 < items.size(); ++i)
                if (greater(items[i], items[i + 1])) {
                    std::swap(items[i], items[i + 1]);
                    swapped = true;
                }
        }
        return items;
    };
    auto sortText = [](const PrintedItem &i) {
        QString t;
        EXPECT_TRUE(rowSortText(i, t));
        return t;
    };
    const std::pair<QString, std::function<bool(const PrintedItem &, const PrintedItem &)>> modes[] = {
        {QStringLiteral("C"), [](const PrintedItem &a, const PrintedItem &b) { return a.PosX > b.PosX; }},
        {QStringLiteral("L"), [&](const PrintedItem &a, const PrintedItem &b) { return sortText(a) > sortText(b); }},
        {QString(), [](const PrintedItem &a, const PrintedItem &b) { return a.ItemKey > b.ItemKey; }},
    };
    // A fixed seed makes every round repeatable when an assertion fails.
    QRandomGenerator random(20);
    // Few distinct values, so most elements tie; y values a thousandth apart share a row key.
    const float xs[] = {10, 50, 10.001f, 90};
    const float ys[] = {20, 20.001f, 20.004f, 25, 7.5f};
    for (int round = 0; round < 40; ++round) {
        QList<PrintedItem> items;
        // Each round has 1 to 60 items over pages 1 to 3, and each Content is its input index, so
        // a tie that moves shows up as a different Content.
        const int count = 1 + int(random.bounded(60));
        for (int i = 0; i < count; ++i)
            items << item(xs[random.bounded(4)], ys[random.bounded(5)], QString::number(i), 1 + int(random.bounded(3)));
        for (const auto &[mode, greater] : modes) {
            QList<PrintedItem> sorted = items;
            SortPrintedItems(mode, sorted);
            const QList<PrintedItem> expected = bubble(items, greater);
            ASSERT_EQ(sorted.size(), expected.size());
            for (qsizetype i = 0; i < sorted.size(); ++i)
                ASSERT_EQ(sorted[i].Content, expected[i].Content)
                    << "mode " << mode.toStdString() << " round " << round;
        }
    }
}

// The page is padded to 8 digits and y to 18 characters with two decimals, so the texts sort as
// the numbers would.
TEST(ExportGrid, RowSortTextPadsPageAndY) {
    QString text;
    ASSERT_TRUE(rowSortText(item(0, 20.5f, "x", 3), text));
    EXPECT_EQ(text, QStringLiteral("00000003") + QStringLiteral("000000000000020.50"));
}

// The grid shows each logged value as the page showed it, after the round
// trip through the log file (a float read back is still the float printed).
TEST(ExportGrid, CellsShowWhatThePageShowed) {
    // One value of each kind the log can hold, from null through strings, numbers, currency and
    // dates to a bool, each compared after an encode and decode round trip.
    const QVariant values[] = {
        QVariant(),
        QStringLiteral("12,5"),
        QVariant(float(36772.8f)),
        QVariant(int(15374)),
        QVariant(qint16(-12)),
        QVariant(1234.5),
        QVariant(0.1),
        QVariant::fromValue(zp::Currency::fromRaw(12345000)),
        QVariant(QDate(2024, 1, 5)),
        QVariant(QDateTime(QDate(2024, 1, 5), QTime(0, 0))),
        QVariant(QDateTime(QDate(2024, 1, 5), QTime(9, 30, 15))),
        QVariant(true),
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.dat"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    float y = 10;
    for (const QVariant &value : values) {
        // y goes up by one for each value, so value r - 1 lands in row r, all in column 1.
        PrintedItem i = item(10, y++, QString(), 1, 2);
        i.Content = value;
        // The encoded items are appended one after another, which is the file layout that
        // layoutItemLog reads back.
        file.write(itemlog::encode(i));
    }
    file.close();
    const GridLayout g = layoutItemLog(path);
    ASSERT_EQ(g.rows, int(std::size(values)));
    for (int r = 1; r <= g.rows; ++r) {
        const QVariant &value = values[r - 1];
        SCOPED_TRACE(value.toString().toStdString());
        // Both the grid cell and gridText must give the same text that cPrinter::printedText gives
        // for the original value.
        EXPECT_EQ(at(g, r, 1).text, zp::cPrinter::printedText(value));
        EXPECT_EQ(gridText(value), zp::cPrinter::printedText(value));
    }
    // No floating-point noise and no other separators than the page's.
    EXPECT_FALSE(at(g, 3, 1).text.contains(QStringLiteral("99999")));
}

// A report of 20,000 texts each at its own x and y: a grid of 20,000 x 20,000
// positions holds 20,000 cells.
TEST(ExportGrid, SparseGridOfTwentyThousandPositions) {
    // Item i sits at x = y = 1 + 0.01i, 40 to a page, so every x and every y is distinct. The grid
    // is then 20000 by 20000, and only the diagonal holds cells.
    QList<PrintedItem> items;
    constexpr int Count = 20000;
    for (int i = 0; i < Count; ++i)
        items << item(1.0f + float(i) * 0.01f, 1.0f + float(i) * 0.01f, QString::number(i), 1 + i / 40);
    const GridLayout g = layout(items);
    EXPECT_EQ(g.columns, Count);
    EXPECT_EQ(g.rows, Count);
    ASSERT_EQ(g.cells.size(), std::size_t(Count));
    for (int i : {0, 1, 777, Count - 1}) {
        const GridCell *cell = g.find(i + 1, i + 1);
        ASSERT_NE(cell, nullptr) << i;
        EXPECT_EQ(cell->text, QString::number(i));
    }
    // Off the diagonal, and outside the grid, find returns null.
    EXPECT_EQ(g.find(1, 2), nullptr);
    EXPECT_EQ(g.find(Count, 1), nullptr);
    EXPECT_EQ(g.find(Count + 1, Count + 1), nullptr);
}

// Number texts in the forms the program prints numbers with, under the C and
// a Portuguese locale: value, decimals and grouping as written.
TEST(ExportGrid, NumberTextsOfTheProgramsOwnForms) {
    const QLocale c = QLocale::c(), pt(QStringLiteral("pt_PT"));
    struct Reading {
        bool read;
        double value;
        int decimals;
        bool grouped;
    };
    // No means the text is not read as a number in that locale.
    constexpr Reading No{false, 0, 0, false};
    const struct {
        const char *text;
        Reading inC, inPt;
    } cases[] = {
        {"1234", {true, 1234, 0, false}, {true, 1234, 0, false}},
        {"1,234.50", {true, 1234.5, 2, true}, {true, 1234.5, 2, true}},
        {"-1,234", {true, -1234, 0, true}, {true, -1.234, 3, false}}, // the regional form first
        {" 12 ", {true, 12, 0, false}, {true, 12, 0, false}},
        {"+5", {true, 5, 0, false}, {true, 5, 0, false}},
        {"0.25", {true, 0.25, 2, false}, {true, 0.25, 2, false}},
        {"12,345,678", {true, 12345678, 0, true}, {true, 12345678, 0, true}},
        {"1,234.", {true, 1234, 0, true}, {true, 1234, 0, true}},
        {"36772.8", {true, 36772.8, 1, false}, {true, 36772.8, 1, false}},
        {"1.234", {true, 1.234, 3, false}, {true, 1.234, 3, false}},
        {"1.234,56", No, {true, 1234.56, 2, true}},
        {"36\u00A0772,8", No, {true, 36772.8, 1, true}},
        {"36 772,8", No, {true, 36772.8, 1, true}},
        {"1.234.567,891", No, {true, 1234567.891, 3, true}},
        {"0,1", No, {true, 0.1, 1, false}},
        {"1,23", No, {true, 1.23, 2, false}},
        {"1 234", No, {true, 1234, 0, true}},
        {",123", No, No},
        {".5", No, No},
        {"1,234,", No, No},
        {"", No, No},
        {"-", No, No},
        {"1.2.3", No, No},
        {"1,2.3", No, No},
        {"1.234 567", No, No},
        {"\u0661\u0662", No, No},
        {"12a", No, No},
        {"1e5", No, No},
    };
    for (const auto &k : cases) {
        const QString text = QString::fromUtf8(k.text);
        for (const auto &[locale, expected] : {std::pair(c, k.inC), std::pair(pt, k.inPt)}) {
            SCOPED_TRACE(k.text + std::string(" in ") + locale.name().toStdString());
            NumberText read;
            // The read flag is always checked; value, decimals and grouping only when the text was
            // read. For example, -1,234 is -1234 grouped in C but -1.234 with 3 decimals in pt_PT,
            // where the comma is the decimal separator.
            ASSERT_EQ(readNumberText(text, &read, locale), expected.read);
            if (!expected.read)
                continue;
            EXPECT_EQ(read.value, expected.value);
            EXPECT_EQ(read.decimals, expected.decimals);
            EXPECT_EQ(read.grouped, expected.grouped);
        }
    }
}

// No decimals and no grouping give an empty format, grouping gives #,##0, and each decimal adds
// one 0 after the point: 2 grouped decimals give #,##0.00.
TEST(ExportGrid, NumberFormatShowsTheSameDecimalsAndGroups) {
    const struct {
        NumberText number;
        const char *format;
    } cases[] = {
        {{1234, 0, false}, ""},           {{1234, 0, true}, "#,##0"},     {{1.5, 1, false}, "0.0"},
        {{1234.56, 2, true}, "#,##0.00"}, {{0.1234, 4, false}, "0.0000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(numberFormatFor(c.number), QString::fromLatin1(c.format)) << c.format;
}
