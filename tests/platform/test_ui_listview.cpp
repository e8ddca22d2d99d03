// The report list view driven as a user and as the list routines drive it.

#include "platform/error.h"
#include "platform/ui/listview.h"
#include "platform/ui/twips.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

using namespace zp::ui;

namespace {

int errorNumberOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const zp::Error &e) {
        return e.number();
    }
    return 0;
}

class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        list.resize(600, 300);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    QStringList column(int cell) const {
        QStringList out;
        for (int r = 1; r <= list.itemCount(); ++r)
            out << ReportListView::cellText(list.listItem(r), cell);
        return out;
    }
    ReportListView list;
};

TEST_F(ListViewTest, HeadersKeepCaptionWidthAlignmentKeyAndTag) {
    EXPECT_EQ(list.columnHeaderCount(), 0);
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
    EXPECT_EQ(list.columnByKey(QStringLiteral("DATA_DATA")), 2);
    EXPECT_EQ(list.columnByKey(QStringLiteral("none")), 0);
}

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
    for (const Case &c : cases) {
        EXPECT_EQ(errorNumberOf(c.f), c.error) << c.what;
        EXPECT_EQ(list.columnHeaderCount(), 1) << c.what;
    }
}

TEST_F(ListViewTest, RowsHoldSubItemsBeyondTheHeaders) {
    list.addColumnHeader(QStringLiteral("A"), 1000);
    list.addColumnHeader(QStringLiteral("B"), 1000);
    QTreeWidgetItem *item = list.addListItem(QStringLiteral("own"), QStringLiteral("r1"));
    list.setCellText(item, 1, QStringLiteral("b"));
    list.setCellText(item, 4, QStringLiteral("key beyond"));
    EXPECT_EQ(ReportListView::subItemCount(item), 4);
    EXPECT_EQ(ReportListView::cellText(item, 0), "own");
    EXPECT_EQ(ReportListView::cellText(item, 4), "key beyond");
    EXPECT_EQ(ReportListView::cellText(item, 3), "");
    EXPECT_EQ(ReportListView::cellText(item, 9), "");
    EXPECT_EQ(list.columnHeaderCount(), 2); // the row's cells add no header
    // Removing the last header keeps the row's cells.
    list.removeColumnHeader(2);
    EXPECT_EQ(ReportListView::cellText(item, 1), "b");
    list.clearSubItems(item);
    EXPECT_EQ(ReportListView::subItemCount(item), 0);
    EXPECT_EQ(ReportListView::cellText(item, 4), "");

    EXPECT_EQ(list.itemKey(item), "r1");
    EXPECT_EQ(list.findItemByKey(QStringLiteral("R1")), item);
    EXPECT_EQ(errorNumberOf([&] { list.addListItem(QStringLiteral("x"), QStringLiteral("R1")); }),
              listerrors::KeyNotUnique);
    EXPECT_EQ(list.itemCount(), 1);
    ReportListView::setItemTag(item, 42);
    EXPECT_EQ(ReportListView::itemTag(item).toInt(), 42);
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

    list.removeListItem(3);
    EXPECT_EQ(list.findItemByKey(QStringLiteral("k3")), nullptr);
    EXPECT_EQ(list.findItemByKey(QStringLiteral("k4")), list.listItem(3));
    delete list.findItemByKey(QStringLiteral("k4")); // deleted by its owner
    EXPECT_EQ(list.findItemByKey(QStringLiteral("k4")), nullptr);
    QTreeWidgetItem *again = list.addListItem(QStringLiteral("de novo"), QStringLiteral("K4"));
    EXPECT_EQ(list.findItemByKey(QStringLiteral("k4")), again);

    list.setItemKey(list.listItem(1), QStringLiteral("primeira"));
    EXPECT_EQ(list.findItemByKey(QStringLiteral("k1")), nullptr);
    EXPECT_EQ(list.findItemByKey(QStringLiteral("PRIMEIRA")), list.listItem(1));
    EXPECT_EQ(errorNumberOf([&] { list.addListItem(QStringLiteral("x"), QStringLiteral("Primeira")); }),
              listerrors::KeyNotUnique);

    QTreeWidgetItem *moved = list.takeTopLevelItem(0);
    list.insertTopLevelItem(2, moved);
    EXPECT_EQ(list.findItemByKey(QStringLiteral("primeira")), list.listItem(3));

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
    EXPECT_FALSE(ReportListView::cellForeColor(item, 0).isValid());
    EXPECT_TRUE(ReportListView::cellBold(item, 0));
    EXPECT_FALSE(ReportListView::cellBold(item, 1));
    ReportListView::setCellBold(item, 0, false);
    EXPECT_FALSE(ReportListView::cellBold(item, 0));
}

TEST_F(ListViewTest, SortedListOrdersByAnyCellAndKeepsOrderOnAdd) {
    list.addColumnHeader(QStringLiteral("Nome"), 1000);
    const char *rows[][2] = {{"b", "2007-12-31"}, {"a", "2008-01-02"}, {"C", "2007-12-31"}, {"d", "2006-05-05"}};
    for (auto &r : rows)
        list.setCellText(list.addListItem(QString::fromLatin1(r[0])), 2, QString::fromLatin1(r[1]));
    list.setSortKey(2); // a hidden sort key past the headers
    list.setSortOrder(0);
    EXPECT_EQ(column(0), QStringList({"b", "a", "C", "d"})); // not sorted yet
    list.setSorted(true);
    EXPECT_EQ(column(0), QStringList({"d", "b", "C", "a"})); // ties keep their order
    list.setSortOrder(1);
    EXPECT_EQ(column(0), QStringList({"a", "b", "C", "d"}));
    list.setSortKey(0);
    EXPECT_EQ(column(0), QStringList({"d", "C", "b", "a"})); // ignoring case
    list.addListItem(QStringLiteral("c2"));
    EXPECT_EQ(column(0), QStringList({"d", "c2", "C", "b", "a"}));
    list.setSorted(false);
    list.addListItem(QStringLiteral("z"));
    EXPECT_EQ(column(0).last(), "z");
}

TEST_F(ListViewTest, SortingKeepsTheSelection) {
    list.addColumnHeader(QStringLiteral("A"), 1000);
    for (const char *t : {"c", "a", "b"})
        list.addListItem(QString::fromLatin1(t));
    QTreeWidgetItem *b = list.listItem(3);
    list.setSelectedItem(b);
    list.setSorted(true);
    EXPECT_EQ(list.selectedItem(), b);
    EXPECT_EQ(list.rowOf(b), 2);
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

    const QPoint header2(list.header()->sectionViewportPosition(1) + 10, list.header()->height() / 2);
    QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {}, header2);
    ASSERT_EQ(columns.count(), 1);
    EXPECT_EQ(columns.at(0).at(0).toInt(), 2);

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(second).center() + QPoint(60, 0));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).value<QTreeWidgetItem *>(), second);
    EXPECT_EQ(list.selectedItem(), second);

    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Up);
    ASSERT_EQ(clicks.count(), 2);
    EXPECT_EQ(clicks.at(1).at(0).value<QTreeWidgetItem *>(), first);

    // Ticking from code is silent; the user's tick is reported once.
    list.setChecked(first, true);
    EXPECT_TRUE(ReportListView::isChecked(first));
    EXPECT_EQ(checks.count(), 0);
    const QRect rect = list.visualItemRect(second);
    const int indicator = list.style()->pixelMetric(QStyle::PM_IndicatorWidth);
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
    EXPECT_EQ(list.selectedCount(), 1);
    EXPECT_EQ(list.selectedItem(), list.listItem(5));
    list.setMultiSelect(true);
    list.setSelectedItem(list.listItem(7));
    EXPECT_EQ(list.selectedCount(), 2);
    EXPECT_EQ(list.selectedItem(), list.listItem(7));
    list.setSelectedItem(nullptr);
    EXPECT_EQ(list.selectedCount(), 0);
    EXPECT_EQ(list.selectedItem(), nullptr);

    QTreeWidgetItem *last = list.listItem(200);
    EXPECT_FALSE(list.viewport()->rect().intersects(list.visualItemRect(last)));
    list.ensureVisible(last);
    EXPECT_TRUE(list.viewport()->rect().contains(list.visualItemRect(last).center()));
}

TEST_F(ListViewTest, ReportSettings) {
    list.addColumnHeader(QStringLiteral("A"), 1000);
    list.addColumnHeader(QStringLiteral("B"), 1000);
    QTreeWidgetItem *item = list.addListItem(QStringLiteral("a"));
    EXPECT_FALSE(list.labelEdit());
    EXPECT_FALSE(item->flags() & Qt::ItemIsEditable);
    list.setLabelEdit(true);
    EXPECT_TRUE(item->flags() & Qt::ItemIsEditable);
    list.setLabelEdit(false);
    EXPECT_FALSE(item->flags() & Qt::ItemIsEditable);
    list.setHideSelection(false);
    EXPECT_EQ(list.palette().color(QPalette::Inactive, QPalette::Highlight),
              list.palette().color(QPalette::Active, QPalette::Highlight));
    list.setGridLines(true);
    EXPECT_TRUE(list.gridLines());
    list.setColumnPosition(2, 1);
    EXPECT_EQ(list.columnAtPosition(1), 2);
    EXPECT_EQ(list.columnPosition(1), 2);
    list.clearColumnHeaders();
    EXPECT_EQ(list.columnHeaderCount(), 0);
    EXPECT_EQ(list.itemCount(), 1);
    list.clearListItems();
    EXPECT_EQ(list.itemCount(), 0);
}

} // namespace
