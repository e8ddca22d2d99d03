// The export grid without widgets: layout of logged texts into columns and
// rows, header letters, the stable sorts against a plain bubble sort, and the
// texts of logged values.

#include "common/text/currency.h"
#include "printing/itemlog.h"
#include "printing/preview/exportgrid.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace zp::printing;

namespace {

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

GridLayout layout(QList<PrintedItem> items) {
    int columns = 0, rows = 0;
    AssignGridCells(items, columns, rows);
    return FillPreviewGrid(items, columns, rows);
}

// "B2" -> text of that cell ("-" when it has no item).
std::map<QString, QString> cellsOf(const GridLayout &g) {
    std::map<QString, QString> cells;
    for (int r = 1; r <= g.rows; ++r)
        for (int c = 1; c <= g.columns; ++c)
            if (g.at(r, c).hasItem)
                cells[columnLetters(c) + QString::number(r)] = g.at(r, c).text;
    return cells;
}

} // namespace

TEST(ExportGrid, LayoutCases) {
    struct Case {
        const char *name;
        QList<PrintedItem> items;
        int columns, rows;
        std::map<QString, QString> cells;
    };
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

TEST(ExportGrid, AlignmentAndFontOfEachCell) {
    QList<PrintedItem> items = {item(10, 20, "esq", 1, 0), item(20, 20, "centro", 1, 1), item(30, 20, "dir", 1, 2),
                                item(40, 20, "parágrafo", 1, 3)};
    items[1].FontName = QStringLiteral("Times New Roman");
    items[1].FontSize = 14;
    items[1].FontBold = items[1].FontItalic = items[1].FontUnderline = true;
    const GridLayout g = layout(items);
    ASSERT_EQ(g.columns, 4);
    EXPECT_EQ(g.at(1, 1).align, gridalign::Left);
    EXPECT_EQ(g.at(1, 2).align, gridalign::Centre);
    EXPECT_EQ(g.at(1, 3).align, gridalign::Right);
    EXPECT_EQ(g.at(1, 4).align, gridalign::Default); // justified keeps the grid's own
    const GridCell &b = g.at(1, 2);
    EXPECT_EQ(b.fontName, QStringLiteral("Times New Roman"));
    EXPECT_EQ(b.fontSize, 14);
    EXPECT_TRUE(b.bold && b.italic && b.underline);
    EXPECT_FALSE(g.at(1, 1).bold);
}

TEST(ExportGrid, EmptyLogIsOneEmptyCell) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vazio.dat"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const GridLayout g = layoutItemLog(path);
    EXPECT_EQ(g.columns, 1);
    EXPECT_EQ(g.rows, 1);
    EXPECT_EQ(g.at(1, 1).text, QString());
}

TEST(ExportGrid, ColumnLetters) {
    const std::pair<int, const char *> cases[] = {{1, "A"},    {26, "Z"},    {27, "AA"},   {52, "AZ"}, {53, "BA"},
                                                  {702, "ZZ"}, {703, "AAA"}, {704, "AAB"}, {0, ""}};
    for (const auto &[n, letters] : cases)
        EXPECT_EQ(columnLetters(n), QString::fromLatin1(letters)) << n;
}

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
    QRandomGenerator random(20);
    // Few distinct values, so most elements tie; y values a thousandth apart share a row key.
    const float xs[] = {10, 50, 10.001f, 90};
    const float ys[] = {20, 20.001f, 20.004f, 25, 7.5f};
    for (int round = 0; round < 40; ++round) {
        QList<PrintedItem> items;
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

TEST(ExportGrid, RowSortTextPadsPageAndY) {
    QString text;
    ASSERT_TRUE(rowSortText(item(0, 20.5f, "x", 3), text));
    EXPECT_EQ(text, QStringLiteral("00000003") + QStringLiteral("000000000000020.50"));
}

TEST(ExportGrid, TextsOfLoggedValues) {
    const std::pair<QVariant, const char *> cases[] = {
        {QVariant(), ""},
        {QStringLiteral("12,5"), "12,5"},
        {QVariant(int(1234)), "1,234"},
        {QVariant(qint64(-1234567)), "-1,234,567"},
        {QVariant(1234.5), "1,234.5"},
        {QVariant(0.1), "0.1"},
        {QVariant(float(2.5f)), "2.5"},
        {QVariant::fromValue(zp::Currency::fromRaw(12345000)), "1,234.5"},
        {QVariant(QDate(2024, 1, 5)), "05-01-2024"},
        {QVariant(QDateTime(QDate(2024, 1, 5), QTime(0, 0))), "05-01-2024"},
        {QVariant(QDateTime(QDate(2024, 1, 5), QTime(9, 30, 15))), "05-01-2024 09:30:15"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(gridText(value), QString::fromUtf8(text)) << text;
}

TEST(ExportGrid, NumberTextsOfTheProgramsOwnForm) {
    const std::pair<const char *, bool> cases[] = {
        {"1234", true},  {"1,234.50", true},   {"-1,234", true}, {" 12 ", true},          {"+5", true},
        {"0.25", true},  {"12,345,678", true}, {"12,5", false},  {"1,23", false},         {"1234,567", false},
        {",123", false}, {"1.", false},        {".5", false},    {"1,234,", false},       {"", false},
        {"-", false},    {"1.2.3", false},     {"1 234", false}, {"\u0661\u0662", false}, {"12a", false},
    };
    for (const auto &[text, number] : cases)
        EXPECT_EQ(isNumberText(QString::fromUtf8(text)), number) << text;
}
