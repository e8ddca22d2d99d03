// The report list view driven as a user and as the list routines drive it.

#include "platform/error.h"
#include "platform/ui/listview.h"
#include "platform/ui/twips.h"
#include "support/locales.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace zp::ui;

namespace {

// Runs f and returns the number carried by the zp::Error it throws, or 0 when f returns normally;
// any other exception is not caught here and passes up to the test.
int errorNumberOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const zp::Error &e) {
        return e.number();
    }
    return 0;
}

// Each test gets a fresh ReportListView, resized to 600 by 300 pixels and shown on screen, so
// header positions, row rectangles and twips-to-pixel conversions come from real geometry.
class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        list.resize(600, 300);
        list.show();
        // A fatal failure in SetUp stops the test body from running, so no test reads geometry
        // from a window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    // Collects one cell of every row in row order, with rows counted from 1 up to itemCount, so a
    // test can compare a whole order after a sort in one expectation.
    QStringList column(int cell) const {
        QStringList out;
        for (int r = 1; r <= list.itemCount(); ++r)
            out << ReportListView::cellText(list.listItem(r), cell);
        return out;
    }
    ReportListView list;
};

// Header numbers in the list routines count from 1, while the QTreeWidget calls count columns from
// 0, so header n is view column n-1.
TEST_F(ListViewTest, HeadersKeepCaptionWidthAlignmentKeyAndTag) {
    EXPECT_EQ(list.columnHeaderCount(), 0);
    // addColumnHeader returns the new header's number, which is the header count after it is
    // added.
    EXPECT_EQ(list.addColumnHeader(QStringLiteral("Relatório"), 8200), 1);
    EXPECT_EQ(list.addColumnHeader(QStringLiteral("Data"), 1200, ListRight, QStringLiteral("data_Data"),
                                   QStringLiteral("DataEnvio")),
              2);
    EXPECT_EQ(
        list.addColumnHeader(QStringLiteral("DATA_Data"), 0, ListLeft, QStringLiteral("DATA_Data_Especial_Order")), 3);
    EXPECT_EQ(list.columnCaption(1), "Relatório");
    EXPECT_DOUBLE_EQ(list.columnWidthTwips(1), 8200);
    EXPECT_EQ(list.columnWidth(0), twipsToPixelsX(8200, &list));
    EXPECT_EQ(list.columnAlignment(2), ListRight);
    EXPECT_EQ(list.columnKey(2), "data_Data");
    EXPECT_EQ(list.columnTag(2), "DataEnvio");
    // Header 2 is view column 1; its ListRight alignment must reach the header item as
    // Qt::AlignRight.
    EXPECT_EQ(list.headerItem()->textAlignment(1) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // A zero width hides the column; giving it a width shows it again.
    EXPECT_TRUE(list.isColumnHidden(2));
    EXPECT_DOUBLE_EQ(list.columnWidthTwips(3), 0);
    list.setColumnWidthTwips(3, 1500);
    EXPECT_FALSE(list.isColumnHidden(2));
    EXPECT_DOUBLE_EQ(list.columnWidthTwips(3), 1500);
    // A width the user dragged is read from the screen.
    list.header()->resizeSection(0, 100);
    EXPECT_DOUBLE_EQ(list.columnWidthTwips(1), pixelsToTwipsX(100, &list));
    // Lookup is by key and ignores case: "DATA_DATA" finds header 2 through its key "data_Data",
    // not header 3, whose caption is "DATA_Data". A key that no header has gives 0.
    EXPECT_EQ(list.columnByKey(QStringLiteral("DATA_DATA")), 2);
    EXPECT_EQ(list.columnByKey(QStringLiteral("none")), 0);
}

// One header with key "k" is in place before the cases. Each refused call must throw its own error
// number and still leave exactly that one header.
TEST_F(ListViewTest, RefusedHeadersAddNothing) {
    list.addColumnHeader(QStringLiteral("A"), 100, ListLeft, QStringLiteral("k"));
    struct Case {
        const char *what;
        std::function<void()> f;
        int error;
    } cases[] = {
        {"alignment 3", [&] { list.addColumnHeader(QStringLiteral("B"), 100, 3); }, listerrors::InvalidPropertyValue},
        {"negative width", [&] { list.addColumnHeader(QStringLiteral("B"), -1); }, listerrors::InvalidPropertyValue},
        {"key used, other case", [&] { list.addColumnHeader(QStringLiteral("B"), 100, 0, QStringLiteral("K")); },
         listerrors::KeyNotUnique},
        {"header 0", [&] { list.columnCaption(0); }, listerrors::IndexOutOfBounds},
        {"header past the end", [&] { list.setColumnTag(2, QStringLiteral("x")); }, listerrors::IndexOutOfBounds},
    };
    // The case's name is streamed into each failure so the failing case can be told apart.
    for (const Case &c : cases) {
        EXPECT_EQ(errorNumberOf(c.f), c.error) << c.what;
        EXPECT_EQ(list.columnHeaderCount(), 1) << c.what;
    }
}

// Cells are numbered from 0, where 0 is the row's own text. Writing cell 4 under only two headers
// stretches the row to four sub-items without adding a header.
TEST_F(ListViewTest, RowsHoldSubItemsBeyondTheHeaders) {
    list.addColumnHeader(QStringLiteral("A"), 1000);
    list.addColumnHeader(QStringLiteral("B"), 1000);
    QTreeWidgetItem *item = list.addListItem(QStringLiteral("own"), QStringLiteral("r1"));
    list.setCellText(item, 1, QStringLiteral("b"));
    list.setCellText(item, 4, QStringLiteral("key beyond"));
    EXPECT_EQ(ReportListView::subItemCount(item), 4);
    EXPECT_EQ(ReportListView::cellText(item, 0), "own");
    EXPECT_EQ(ReportListView::cellText(item, 4), "key beyond");
    // Cell 3 lies in the gap left by writing cell 4, and cell 9 lies past the row's end. Both read
    // as empty text, not as an error.
    EXPECT_EQ(ReportListView::cellText(item, 3), "");
    EXPECT_EQ(ReportListView::cellText(item, 9), "");
    EXPECT_EQ(list.columnHeaderCount(), 2); // the row's cells add no header
    // Removing the last header keeps the row's cells.
    list.removeColumnHeader(2);
    EXPECT_EQ(ReportListView::cellText(item, 1), "b");
    list.clearSubItems(item);
    EXPECT_EQ(ReportListView::subItemCount(item), 0);
    EXPECT_EQ(ReportListView::cellText(item, 4), "");

    // Row keys are matched without regard to case, so "R1" finds the row keyed "r1". Adding
    // another row with that key throws and leaves the count at 1.
    EXPECT_EQ(list.itemKey(item), "r1");
    EXPECT_EQ(list.findItemByKey(QStringLiteral("R1")), item);
    EXPECT_EQ(errorNumberOf([&] { list.addListItem(QStringLiteral("x"), QStringLiteral("R1")); }),
              listerrors::KeyNotUnique);
    EXPECT_EQ(list.itemCount(), 1);
    // A row tag holds any value, read back here through toInt.
    ReportListView::setItemTag(item, 42);
    EXPECT_EQ(ReportListView::itemTag(item).toInt(), 42);
    // Row numbers count from 1, and asking for a row past the end gives nullptr rather than an
    // error.
    EXPECT_EQ(list.rowOf(item), 1);
    EXPECT_EQ(list.listItem(2), nullptr);
}

// Rows are found by key through an index: it follows every way a row comes
// and goes, also changes made past the list (a row deleted by its owner).
TEST_F(ListViewTest, KeysFollowRowsAddedMovedRemovedAndRenamed) {
    list.addColumnHeader(QStringLiteral("Código"), 1500);
    for (int i = 1; i <= 5; ++i)
        list.addListItem(QStringLiteral("linha %1").arg(i), QStringLiteral("k%1").arg(i));
    EXPECT_EQ(list.findItemByKey(QStringLiteral("K3")), list.listItem(3));

    // Removing row 3 drops its key, and the rows after it move up, so k4 is now found at row 3.
    list.removeListItem(3);
    EXPECT_EQ(list.findItemByKey(QStringLiteral("k3")), nullptr);
    EXPECT_EQ(list.findItemByKey(QStringLiteral("k4")), list.listItem(3));
    // The item is deleted directly, bypassing the list routines. The index must still forget it,
    // which the nullptr lookup and re-adding "K4" both check.
    delete list.findItemByKey(QStringLiteral("k4")); // deleted by its owner
    EXPECT_EQ(list.findItemByKey(QStringLiteral("k4")), nullptr);
    QTreeWidgetItem *again = list.addListItem(QStringLiteral("de novo"), QStringLiteral("K4"));
    EXPECT_EQ(list.findItemByKey(QStringLiteral("k4")), again);

    // Renaming a row frees its old key and takes the new one, again ignoring case, so "Primeira"
    // is refused.
    list.setItemKey(list.listItem(1), QStringLiteral("primeira"));
    EXPECT_EQ(list.findItemByKey(QStringLiteral("k1")), nullptr);
    EXPECT_EQ(list.findItemByKey(QStringLiteral("PRIMEIRA")), list.listItem(1));
    EXPECT_EQ(errorNumberOf([&] { list.addListItem(QStringLiteral("x"), QStringLiteral("Primeira")); }),
              listerrors::KeyNotUnique);

    // takeTopLevelItem and insertTopLevelItem are plain QTreeWidget calls. After the move,
    // top-level index 2 is row 3, and the key lookup must find the row there.
    QTreeWidgetItem *moved = list.takeTopLevelItem(0);
    list.insertTopLevelItem(2, moved);
    EXPECT_EQ(list.findItemByKey(QStringLiteral("primeira")), list.listItem(3));

    // Clearing the rows empties the key index, so k2 can be used again.
    list.clearListItems();
    EXPECT_EQ(list.findItemByKey(QStringLiteral("k2")), nullptr);
    EXPECT_NE(list.addListItem(QStringLiteral("outra"), QStringLiteral("k2")), nullptr);
}

TEST_F(ListViewTest, CellsCarryTheirOwnColourAndBold) {
    list.addColumnHeader(QStringLiteral("A"), 1000);
    list.addColumnHeader(QStringLiteral("B"), 1000);
    QTreeWidgetItem *item = list.addListItem(QStringLiteral("a"));
    list.setCellText(item, 1, QStringLiteral("b"));
    ReportListView::setCellForeColor(item, 1, Qt::red);
    ReportListView::setCellBold(item, 0, true);
    EXPECT_EQ(ReportListView::cellForeColor(item, 1), QColor(Qt::red));
    // A cell whose colour was never set reports an invalid QColor. Bold set on cell 0 does not
    // spread to cell 1.
    EXPECT_FALSE(ReportListView::cellForeColor(item, 0).isValid());
    EXPECT_TRUE(ReportListView::cellBold(item, 0));
    EXPECT_FALSE(ReportListView::cellBold(item, 1));
    ReportListView::setCellBold(item, 0, false);
    EXPECT_FALSE(ReportListView::cellBold(item, 0));
}

// The sort texts are dates in cell 2, past the single header. Setting the key and order alone does
// not reorder the rows; only setSorted(true) does.
TEST_F(ListViewTest, SortedListOrdersByAnyCellAndKeepsOrderOnAdd) {
    list.addColumnHeader(QStringLiteral("Nome"), 1000);
    const char *rows[][2] = {{"b", "2007-12-31"}, {"a", "2008-01-02"}, {"C", "2007-12-31"}, {"d", "2006-05-05"}};
    for (auto &r : rows)
        list.setCellText(list.addListItem(QString::fromLatin1(r[0])), 2, QString::fromLatin1(r[1]));
    list.setSortKey(2); // a hidden sort key past the headers
    list.setSortOrder(0);
    EXPECT_EQ(column(0), QStringList({"b", "a", "C", "d"})); // not sorted yet
    list.setSorted(true);
    // Ascending by cell 2: d (2006) comes first, then b and C, which share 2007-12-31 and keep
    // their order, then a (2008).
    EXPECT_EQ(column(0), QStringList({"d", "b", "C", "a"})); // ties keep their order
    list.setSortOrder(1);
    // In descending order the tie stays b before C; it is not reversed.
    EXPECT_EQ(column(0), QStringList({"a", "b", "C", "d"}));
    list.setSortKey(0);
    EXPECT_EQ(column(0), QStringList({"d", "C", "b", "a"})); // ignoring case
    list.addListItem(QStringLiteral("c2"));
    // "c2" sorts above "c" once case is ignored, so in descending order it is placed between d and
    // C as it is added.
    EXPECT_EQ(column(0), QStringList({"d", "c2", "C", "b", "a"}));
    list.setSorted(false);
    // Once the list is unsorted again, new rows go to the end.
    list.addListItem(QStringLiteral("z"));
    EXPECT_EQ(column(0).last(), "z");
}

TEST_F(ListViewTest, SortingKeepsTheSelection) {
    list.addColumnHeader(QStringLiteral("A"), 1000);
    for (const char *t : {"c", "a", "b"})
        list.addListItem(QString::fromLatin1(t));
    // Row 3 is "b"; after sorting to a, b, c it is row 2 and must still be selected.
    QTreeWidgetItem *b = list.listItem(3);
    list.setSelectedItem(b);
    list.setSorted(true);
    EXPECT_EQ(list.selectedItem(), b);
    EXPECT_EQ(list.rowOf(b), 2);
}

// The list folds each text once and compares the folded units; the order
// must stay that of QString::compare(Qt::CaseInsensitive), ties in place.
TEST_F(ListViewTest, SortOrdersAsTheCaseInsensitiveComparison) {
    list.addColumnHeader(QStringLiteral("Texto"), 1000);
    const QString longPrefix = QStringLiteral("000000000000000000000000"); // as long as the part kept inline
    QStringList texts = {QString(),
                         QStringLiteral("abc"),
                         QStringLiteral("ABC"),
                         QStringLiteral("Abd"),
                         QStringLiteral("ab"),
                         QStringLiteral("a b"),
                         QStringLiteral("Ação"),
                         QStringLiteral("AÇÃO"),
                         QStringLiteral("acao"),
                         QStringLiteral("ação"),
                         QStringLiteral("Zé"),
                         QStringLiteral("zÉ"),
                         QStringLiteral("ß"),
                         QStringLiteral("SS"),
                         QStringLiteral("ss"),
                         QStringLiteral("ſ"),
                         QStringLiteral("s"),
                         QStringLiteral("K"),
                         QStringLiteral("\u212A"),
                         QStringLiteral("k"),
                         QStringLiteral("Σ"),
                         QStringLiteral("σ"),
                         QStringLiteral("ς"),
                         QStringLiteral("İ"),
                         QStringLiteral("i"),
                         QStringLiteral("ı"),
                         QStringLiteral("\U00010400"),
                         QStringLiteral("\U00010428"),
                         QString(QChar(0xD801)) + u'a',
                         QString(QChar(0xDC28)) + u'a',
                         QStringLiteral("000000000001234.500000"),
                         QStringLiteral("-999999999999994.999999"),
                         longPrefix + QStringLiteral("B2"),
                         longPrefix + QStringLiteral("b1"),
                         longPrefix,
                         longPrefix + QStringLiteral("b"),
                         longPrefix + QStringLiteral("\U00010400x"),
                         longPrefix + QStringLiteral("\U00010428")};
    // Generated texts from the same awkward units, around the inline length.
    const QList<QString> units = {QStringLiteral("a"), QStringLiteral("A"),          QStringLiteral("ç"),
                                  QStringLiteral("Ç"), QStringLiteral("0"),          QStringLiteral("-"),
                                  QStringLiteral("ß"), QStringLiteral("\U00010400"), QStringLiteral("\U00010428")};
    // A fixed-seed generator: seed times 1103515245 plus 12345, which wraps at 2^32 in quint32, so
    // the same texts come out every run. For example, the first step gives 3667839132, shifted
    // right 16 gives 55966, and 55966 % 30 = 16 units.
    quint32 seed = 15;
    for (int i = 0; i < 300; ++i) {
        QString text;
        seed = seed * 1103515245u + 12345u;
        // From 0 to 29 units per text. Some units are two UTF-16 code units, so texts reach well
        // past the 24-character prefix.
        const int length = int(seed >> 16) % 30;
        for (int k = 0; k < length; ++k) {
            seed = seed * 1103515245u + 12345u;
            text += units[int(seed >> 16) % units.size()];
        }
        texts << text;
    }
    for (int i = 0; i < texts.size(); ++i) { // cells: the row's number, the text, the number for sorting
        QTreeWidgetItem *item = list.addListItem(QString::number(i));
        list.setCellText(item, 1, texts[i]);
        // Row i's sort text is i zero-padded to four digits, for example 7 becomes "0007", so
        // sorting on cell 2 as text restores the order the rows were made in.
        list.setCellText(item, 2, QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
    }
    for (int order : {0, 1}) {
        std::vector<int> expected(static_cast<size_t>(texts.size()));
        std::iota(expected.begin(), expected.end(), 0);
        // The expected order is a stable sort by the case-insensitive QString::compare. Descending
        // uses c > 0, so equal texts keep creation order in both directions, as the list does.
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const int c = texts[a].compare(texts[b], Qt::CaseInsensitive);
            return order == 0 ? c < 0 : c > 0;
        });
        // From the rows' first order each time, so ties show as in that order.
        list.setSorted(false);
        list.setSortOrder(0);
        list.setSortKey(2);
        list.setSorted(true);
        // Confirms the reset to creation order took place before the sort under test.
        ASSERT_EQ(column(0).first(), "0");
        list.setSorted(false);
        list.setSortOrder(order);
        list.setSortKey(1);
        list.setSorted(true);
        QStringList want;
        for (int i : expected)
            want << QString::number(i);
        EXPECT_EQ(column(0), want) << "order " << order;
    }
}

// Shown texts sort in the dictionary order of the user's language (ignoring
// case, digits as characters); hidden cells hold sort texts built to compare
// unit by unit and keep that order; under C every cell compares by units.
// A row added to the sorted list takes its place in the same order.
TEST_F(ListViewTest, ShownTextsSortInDictionaryOrderHiddenCellsByUnits) {
    struct Case {
        const char *locale;
        int cell; // 0 shown; 1 under a hidden header; 2 past the headers
        QStringList texts, ascending, descending;
        QString added;
        int addedAt; // its row once added to the ascending list
    } cases[] = {
        {"pt_PT.UTF-8",
         0,
         {"Rui", "Ângela", "álvaro", "Óscar"},
         {"álvaro", "Ângela", "Óscar", "Rui"},
         {"Rui", "Óscar", "Ângela", "álvaro"},
         "Élio",
         3},
        {"pt_PT.UTF-8",
         0,
         {"Item 9", "item 10", "Item 1", "ITEM 10"},
         {"Item 1", "item 10", "ITEM 10", "Item 9"},
         {"Item 9", "item 10", "ITEM 10", "Item 1"},
         "item 2",
         4},
        {"en_GB.UTF-8",
         0,
         {"Rui", "Ângela", "álvaro", "Óscar"},
         {"álvaro", "Ângela", "Óscar", "Rui"},
         {"Rui", "Óscar", "Ângela", "álvaro"},
         "Zeca",
         5},
        {"pt_PT.UTF-8",
         1,
         {"Rui", "Ângela", "-0000000000000005.000000", "0000000001234.500000"},
         {"-0000000000000005.000000", "0000000001234.500000", "Rui", "Ângela"},
         {"Ângela", "Rui", "0000000001234.500000", "-0000000000000005.000000"},
         "ana",
         3},
        {"pt_PT.UTF-8",
         2,
         {"Rui", "Ângela", "álvaro", "Óscar"},
         {"Rui", "álvaro", "Ângela", "Óscar"},
         {"Óscar", "Ângela", "álvaro", "Rui"},
         "Élio",
         4},
        {"C",
         0,
         {"Rui", "Ângela", "álvaro", "Óscar"},
         {"Rui", "álvaro", "Ângela", "Óscar"},
         {"Óscar", "Ângela", "álvaro", "Rui"},
         "ana",
         1},
    };
    // Width 0 hides header 2, so cell 1 is under a hidden header.
    list.addColumnHeader(QStringLiteral("Nome"), 1000);
    list.addColumnHeader(QStringLiteral("Oculta"), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " cell " + std::to_string(c.cell));
        // The case needs the locale installed on the machine, and its LocaleScope must be active
        // while the rows are sorted.
        ASSERT_TRUE(zp::test::localeInstalled(c.locale));
        const zp::test::LocaleScope scope(c.locale);
        ASSERT_TRUE(scope.active());
        // Sorting is switched off before the rows are cleared, so the rows are added back in the
        // case's text order.
        list.setSorted(false);
        list.clearListItems();
        for (const QString &text : c.texts)
            list.setCellText(list.addListItem(text), c.cell, text);
        list.setSortKey(c.cell);
        // Setting the order on an already sorted list re-sorts at once; descending is checked
        // first, then ascending.
        list.setSortOrder(1);
        list.setSorted(true);
        EXPECT_EQ(column(c.cell), c.descending);
        list.setSortOrder(0);
        EXPECT_EQ(column(c.cell), c.ascending);
        // The row is built with its sort cell before it enters the list, so insertListItem can
        // place it in the sorted order. addedAt counts from 1, hence the minus one.
        QTreeWidgetItem *added = list.createListItem(c.added);
        list.setCellText(added, c.cell, c.added);
        list.insertListItem(added);
        QStringList withAdded = c.ascending;
        withAdded.insert(c.addedAt - 1, c.added);
        EXPECT_EQ(column(c.cell), withAdded);
    }
}

// Rows keep their selection, the current row and their ticks through a sort,
// also one that finds them in order already; the sort reports no ticks.
TEST_F(ListViewTest, SortingKeepsSelectionCurrentRowAndTicks) {
    list.addColumnHeader(QStringLiteral("A"), 1000);
    list.setMultiSelect(true);
    list.setCheckboxes(true);
    for (const char *t : {"e", "b", "d", "a", "c"})
        list.addListItem(QString::fromLatin1(t));
    // Rows in creation order: b is row 2, d is row 3, a is row 4, c is row 5.
    QTreeWidgetItem *b = list.listItem(2), *d = list.listItem(3), *a = list.listItem(4), *c = list.listItem(5);
    list.setSelectedItem(b);
    // With multiple selection on, the second call adds d to the selection and makes it the current
    // row.
    list.setSelectedItem(d); // the current row
    list.setChecked(a, true);
    list.setChecked(d, true);
    // The spy starts after the ticks made from code, so any signal it counts comes from sorting.
    QSignalSpy checks(&list, &ReportListView::itemCheck);
    for (int pass = 0; pass < 2; ++pass) { // the second finds the rows in order
        list.setSorted(true);
        EXPECT_EQ(column(0), QStringList({"a", "b", "c", "d", "e"}));
        EXPECT_EQ(list.currentItem(), d);
        EXPECT_EQ(list.selectedCount(), 2);
        EXPECT_TRUE(b->isSelected());
        EXPECT_TRUE(d->isSelected());
        EXPECT_FALSE(c->isSelected());
        EXPECT_TRUE(ReportListView::isChecked(a));
        EXPECT_TRUE(ReportListView::isChecked(d));
        EXPECT_FALSE(ReportListView::isChecked(b));
    }
    EXPECT_EQ(checks.count(), 0);
    // Flipping the order re-sorts the list and must keep the current row and both selections.
    list.setSortOrder(1);
    EXPECT_EQ(column(0), QStringList({"e", "d", "c", "b", "a"}));
    EXPECT_EQ(list.currentItem(), d);
    EXPECT_EQ(list.selectedCount(), 2);
}

TEST_F(ListViewTest, CellTextsReadsOneCellOfEveryRowInRowOrder) {
    list.addColumnHeader(QStringLiteral("A"), 1000);
    for (int i = 0; i < 50; ++i)
        list.setCellText(list.addListItem(QString::number(i)), 1, QString::number((i * 17) % 50));
    list.setSortKey(1);
    list.setSorted(true); // rows no longer in the order they were made
    EXPECT_EQ(list.cellTexts(1), column(1));
    EXPECT_EQ(list.cellTexts(0), column(0));
    // Cell 4 lies past every row's cells, so each of the 50 rows gives an empty text.
    EXPECT_EQ(list.cellTexts(4), QStringList(50, QString())); // beyond every row's cells
    list.clearListItems();
    EXPECT_TRUE(list.cellTexts(0).isEmpty());
}

TEST_F(ListViewTest, UserEventsAreReported) {
    list.addColumnHeader(QStringLiteral("A"), 1500);
    list.addColumnHeader(QStringLiteral("B"), 1500);
    list.setCheckboxes(true);
    QTreeWidgetItem *first = list.addListItem(QStringLiteral("one"));
    QTreeWidgetItem *second = list.addListItem(QStringLiteral("two"));
    QSignalSpy columns(&list, &ReportListView::columnClick);
    QSignalSpy clicks(&list, &ReportListView::itemClick);
    QSignalSpy checks(&list, &ReportListView::itemCheck);

    // A point 10 pixels into view column 1, which is header 2, at mid height of the header.
    // columnClick reports the header number 2.
    const QPoint header2(list.header()->sectionViewportPosition(1) + 10, list.header()->height() / 2);
    QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {}, header2);
    ASSERT_EQ(columns.count(), 1);
    EXPECT_EQ(columns.at(0).at(0).toInt(), 2);

    // The click lands 60 pixels right of the row's centre, so it selects the row and reports it.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(second).center() + QPoint(60, 0));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).value<QTreeWidgetItem *>(), second);
    EXPECT_EQ(list.selectedItem(), second);

    list.setFocus();
    // Moving the current row by keyboard is reported as an item click on the row reached.
    QTest::keyClick(&list, Qt::Key_Up);
    ASSERT_EQ(clicks.count(), 2);
    EXPECT_EQ(clicks.at(1).at(0).value<QTreeWidgetItem *>(), first);

    // Ticking from code is silent; the user's tick is reported once.
    list.setChecked(first, true);
    EXPECT_TRUE(ReportListView::isChecked(first));
    EXPECT_EQ(checks.count(), 0);
    const QRect rect = list.visualItemRect(second);
    const int indicator = list.style()->pixelMetric(QStyle::PM_IndicatorWidth);
    // The click lands inside the indicator width from the row's left edge, where the tick box is
    // drawn. It must tick the row and report it once.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(rect.left() + indicator / 2 + 4, rect.center().y()));
    EXPECT_TRUE(ReportListView::isChecked(second));
    EXPECT_EQ(checks.count(), 1);
    EXPECT_EQ(checks.at(0).at(0).value<QTreeWidgetItem *>(), second);
}

TEST_F(ListViewTest, SelectionSingleAndMultiple) {
    list.addColumnHeader(QStringLiteral("A"), 1000);
    for (int i = 0; i < 200; ++i)
        list.addListItem(QString::number(i));
    list.setSelectedItem(list.listItem(2));
    list.setSelectedItem(list.listItem(5));
    // In single selection, selecting row 5 drops row 2.
    EXPECT_EQ(list.selectedCount(), 1);
    EXPECT_EQ(list.selectedItem(), list.listItem(5));
    list.setMultiSelect(true);
    list.setSelectedItem(list.listItem(7));
    EXPECT_EQ(list.selectedCount(), 2);
    EXPECT_EQ(list.selectedItem(), list.listItem(7));
    // nullptr clears every selection, also in multiple selection.
    list.setSelectedItem(nullptr);
    EXPECT_EQ(list.selectedCount(), 0);
    EXPECT_EQ(list.selectedItem(), nullptr);

    QTreeWidgetItem *last = list.listItem(200);
    // With 200 rows in a 300-pixel view, the last row starts out below the viewport; ensureVisible
    // must scroll until its centre is shown.
    EXPECT_FALSE(list.viewport()->rect().intersects(list.visualItemRect(last)));
    list.ensureVisible(last);
    EXPECT_TRUE(list.viewport()->rect().contains(list.visualItemRect(last).center()));
}

TEST_F(ListViewTest, ReportSettings) {
    list.addColumnHeader(QStringLiteral("A"), 1000);
    list.addColumnHeader(QStringLiteral("B"), 1000);
    QTreeWidgetItem *item = list.addListItem(QStringLiteral("a"));
    EXPECT_FALSE(list.labelEdit());
    // Label editing toggles ItemIsEditable on rows that already exist.
    EXPECT_FALSE(item->flags() & Qt::ItemIsEditable);
    list.setLabelEdit(true);
    EXPECT_TRUE(item->flags() & Qt::ItemIsEditable);
    list.setLabelEdit(false);
    EXPECT_FALSE(item->flags() & Qt::ItemIsEditable);
    list.setHideSelection(false);
    // With hideSelection off, the inactive highlight equals the active one, so the selection still
    // shows when the list has no focus.
    EXPECT_EQ(list.palette().color(QPalette::Inactive, QPalette::Highlight),
              list.palette().color(QPalette::Active, QPalette::Highlight));
    list.setGridLines(true);
    EXPECT_TRUE(list.gridLines());
    // Header 2 is moved to display position 1. Position 1 then shows header 2, and header 1 now
    // sits at position 2.
    list.setColumnPosition(2, 1);
    EXPECT_EQ(list.columnAtPosition(1), 2);
    EXPECT_EQ(list.columnPosition(1), 2);
    // Clearing the headers leaves the rows in place.
    list.clearColumnHeaders();
    EXPECT_EQ(list.columnHeaderCount(), 0);
    EXPECT_EQ(list.itemCount(), 1);
    list.clearListItems();
    EXPECT_EQ(list.itemCount(), 0);
}

} // namespace
