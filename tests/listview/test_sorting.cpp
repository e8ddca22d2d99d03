// Sorting by header clicks and by field, the current row and the list's
// events: clicks, ticks, Ctrl+T, Delete and a column dragged leftmost.

#include "listviewfixture.h"

#include <QHeaderView>

namespace zp::test {
namespace {

using ui::ReportListView;

// Fixture for one ReportListView driven by its manager, run once per database path; each test
// loads the same six articles first.
class Sorting : public ListDbTest {
protected:
    // Six rows chosen to exercise the comparisons: negative, zero, null and fractional values in
    // Valor, a null date on row d, and the mixed-case name C.
    void loadValues() {
        addArticle(1, "b", -3, "2024-02-01", "1");
        addArticle(2, "C", 0, "2023-01-05", "2");
        addArticle(3, "a", QVariant(), "2024-01-31", "1");
        addArticle(4, "d", -5, QVariant(), "2");
        addArticle(5, "e", 12.25, "2022-12-31", "1");
        addArticle(6, "f", 2, "2024-03-01", "2");
        ml.articleColumns();
        ml.manager.Load(conn, QStringLiteral("SELECT * FROM Artigos ORDER BY NumRegisto"));
    }
    // names reads column 0 row by row, so it follows the displayed order; captions reads the
    // headers, which are numbered from 1 as the loop bounds show.
    QStringList names() const { return cellColumn(ml.list, 0); }
    QStringList captions() const {
        QStringList out;
        for (int h = 1; h <= ml.list.columnHeaderCount(); ++h)
            out << ml.list.columnCaption(h);
        return out;
    }
};

// The expected captions show one direction shared by all headers and flipped on every click,
// whichever header was clicked before: Valor Des, Valor Asc, then Nome Des, Data Asc and Codigo
// Des.
TEST_P(Sorting, HeaderClicksAlternateOneDirectionPerInstance) {
    loadValues();
    // header is the 1-based column number, order the expected names from top to bottom, and
    // caption the expected text of that header after the click.
    struct Case {
        int header;
        QStringList order;
        QString caption;
    } cases[] = {
        // Valor: -5 < -3 < 0 = null < 2 < 12.25 (descending first)
        {2, {"e", "f", "C", "a", "b", "d"}, QStringLiteral("Valor (Des.)")},
        {2, {"d", "b", "C", "a", "f", "e"}, QStringLiteral("Valor (Asc.)")},
        // Nome: text without regard to case
        {1, {"f", "e", "d", "C", "b", "a"}, QStringLiteral("Nome (Des.)")},
        // Data: by the stored date, nulls first
        {3, {"d", "e", "C", "a", "b", "f"}, QStringLiteral("Data (Asc.)")},
        // Codigo: by the text shown (Não before Sim)
        {4, {"e", "a", "b", "d", "C", "f"}, QStringLiteral("Codigo (Des.)")},
    };
    for (const Case &c : cases) {
        // sectionClicked takes the 0-based section, hence header - 1; each round also expects five
        // headers and exactly one caption with a direction mark, so the previous column loses its
        // mark.
        ml.list.header()->sectionClicked(c.header - 1);
        EXPECT_EQ(names(), c.order) << c.header;
        EXPECT_EQ(ml.list.columnCaption(c.header), c.caption);
        EXPECT_EQ(ml.list.columnHeaderCount(), 5);
        EXPECT_EQ(captions().filter(QStringLiteral("(")).size(), 1);
    }
    // List events are expected on without the test setting them.
    EXPECT_TRUE(ml.manager.WithListViewEvents());
    // A Load resets the captions.
    ml.manager.Load(conn);
    // After Load(conn) every caption is back to its plain name, including Oculto, the fifth
    // header.
    EXPECT_EQ(captions(), (QStringList{"Nome", "Valor", "Data", "Codigo", "Oculto"}));
}

TEST_P(Sorting, EmptyListsAndSortingOffChangeNothing) {
    loadValues();
    // OrderByField finds the field despite the leading blank and the lower case, sorts ascending
    // for order 0 and leaves LastSortOrder at 0; the next click on Nome then puts f first.
    ml.manager.OrderByField(QStringLiteral(" nome"), 0);
    EXPECT_EQ(names(), (QStringList{"a", "b", "C", "d", "e", "f"}));
    EXPECT_EQ(ml.manager.LastSortOrder(), 0);
    ml.list.header()->sectionClicked(0);
    EXPECT_EQ(names().first(), "f");
    // Order 5 sorts descending; the next click stores -4, still descending.
    ml.manager.OrderByField(QStringLiteral("Valor"), 5);
    EXPECT_EQ(ml.manager.LastSortOrder(), 5);
    ml.list.header()->sectionClicked(1);
    EXPECT_EQ(ml.manager.LastSortOrder(), -4);
    EXPECT_EQ(names().first(), "e");
    // An unknown field name leaves LastSortOrder at -4, the value from the click.
    ml.manager.OrderByField(QStringLiteral("Nada"), 0);
    EXPECT_EQ(ml.manager.LastSortOrder(), -4);

    // With sorting off a click leaves the rows and Valor's (Des.) mark alone; sorting is switched
    // back on for the empty-list case.
    ml.manager.setAllowSorting(false);
    const QStringList before = names();
    ml.list.header()->sectionClicked(0);
    EXPECT_EQ(names(), before);
    EXPECT_EQ(ml.list.columnCaption(2), "Valor (Des.)");
    ml.manager.setAllowSorting(true);

    // On an empty list the click keeps LastSortOrder at -4, yet Valor's caption loses its mark.
    ml.list.clearListItems();
    ml.list.header()->sectionClicked(0);
    EXPECT_EQ(ml.manager.LastSortOrder(), -4);
    EXPECT_EQ(ml.list.columnCaption(2), "Valor");
}

TEST_P(Sorting, ClicksAndTicksMoveTheCurrentRow) {
    loadValues();
    QList<std::pair<int, int>> clicks;
    // rowOf gives 1-based rows; LastItemClicked still holds the previous item inside the handler.
    // Row 1 is current after the load, so clicking row 2 records (2, 1).
    QObject::connect(&ml.manager, &CListViewManager::ListItemClick, [&](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        clicks << std::make_pair(ml.list.rowOf(a), ml.list.rowOf(b));
        EXPECT_EQ(ml.manager.LastItemClicked(), b); // the handler runs before the change
    });
    ml.list.itemClick(ml.list.listItem(2));
    ml.list.itemClick(ml.list.listItem(2)); // the current row again: no event
    EXPECT_EQ(clicks, (QList<std::pair<int, int>>{{2, 1}}));
    // With check boxes shown, unticking a row counts as a click on it: the event reports (5, 2),
    // and the selection, the bold first cell and LastItemClicked all move from row 2 to row 5.
    ml.list.setCheckboxes(true);
    QTreeWidgetItem *fifth = ml.list.listItem(5);
    fifth->setCheckState(0, Qt::Unchecked); // as the user unticks it
    EXPECT_EQ(clicks.last(), std::make_pair(5, 2));
    EXPECT_FALSE(ml.list.listItem(2)->isSelected());
    EXPECT_EQ(boldCells(ml.list.listItem(2), 5), QList<int>{});
    EXPECT_TRUE(fifth->isSelected());
    EXPECT_EQ(boldCells(fifth, 5), QList<int>{0});
    EXPECT_EQ(ml.manager.LastItemClicked(), fifth);

    // SetSelectedItem past the end takes the last row, always raising the event.
    clicks.clear();
    // Every handler is dropped and replaced by one that records only whether a previous item was
    // passed.
    QObject::disconnect(&ml.manager, &CListViewManager::ListItemClick, nullptr, nullptr);
    QObject::connect(&ml.manager, &CListViewManager::ListItemClick, [&](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        clicks << std::make_pair(ml.list.rowOf(a), b ? 1 : 0);
    });
    // Both calls land on row 6, the clamped 99 and the explicit 6, and each raises the event with
    // no previous item, unlike a repeated itemClick.
    ml.manager.SetSelectedItem(99);
    ml.manager.SetSelectedItem(6);
    EXPECT_EQ(clicks, (QList<std::pair<int, int>>{{6, 0}, {6, 0}}));
    EXPECT_EQ(ml.manager.LastItemClicked(), ml.list.listItem(6));
    // With no rows SetSelectedItem raises nothing and LastItemClicked becomes null.
    ml.list.clearListItems();
    ml.manager.SetSelectedItem(1);
    EXPECT_EQ(clicks.size(), 2);
    EXPECT_EQ(ml.manager.LastItemClicked(), nullptr);
}

TEST_P(Sorting, EventsOffLeaveClicksAndKeysAlone) {
    loadValues();
    // With events off, clicking row 3 keeps row 1 as LastItemClicked, Ctrl+T adds nothing to the
    // one selected row and Delete raises no KeyDelete.
    ml.manager.setWithListViewEvents(false);
    QSignalSpy deletes(&ml.manager, &CListViewManager::KeyDelete);
    ml.list.itemClick(ml.list.listItem(3));
    EXPECT_EQ(ml.manager.LastItemClicked(), ml.list.listItem(1));
    QTest::keyClick(&ml.list, Qt::Key_T, Qt::ControlModifier);
    QTest::keyClick(&ml.list, Qt::Key_Delete);
    EXPECT_EQ(deletes.count(), 0);
    EXPECT_EQ(ml.list.selectedCount(), 1);
}

TEST_P(Sorting, CtrlTSelectsEveryRowAndDeleteOnlyRaisesItsEvent) {
    loadValues();
    QSignalSpy deletes(&ml.manager, &CListViewManager::KeyDelete);
    // Ctrl+T selects all six rows; Shift+Delete raises KeyDelete once, but no row is removed.
    QTest::keyClick(&ml.list, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(ml.manager.GetSelectedCount(), 6);
    EXPECT_EQ(ml.manager.GetCheckedCount(), 0); // no check boxes shown
    QTest::keyClick(&ml.list, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(deletes.count(), 1);
    EXPECT_EQ(ml.list.itemCount(), 6);
    // With MultiSelect assigned False, Ctrl+T selects nothing more.
    ml.manager.setMultiSelect(false);
    // One row is selected first, so a count of 1 after Ctrl+T shows that nothing was added.
    ml.list.setSelectedItem(ml.list.listItem(2));
    QTest::keyClick(&ml.list, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(ml.manager.GetSelectedCount(), 1);
}

TEST_P(Sorting, TheBoldCellFollowsTheLeftmostColumn) {
    loadValues();
    // The user drags the third column to the left end, then clicks a row.
    ml.list.header()->moveSection(2, 0);
    ml.list.itemClick(ml.list.listItem(4));
    EXPECT_EQ(boldCells(ml.list.listItem(4), 5), QList<int>{2});
    // By code: Valor leftmost, then back to where it was created.
    ml.manager.SetColumnOrder(QStringLiteral(" valor "), 1);
    EXPECT_EQ(ml.list.columnAtPosition(1), 2);
    EXPECT_EQ(boldCells(ml.list.listItem(4), 5), QList<int>{1});
    // Order 0 leaves Valor leftmost, while -1 returns it to position 2, where it was created.
    ml.manager.SetColumnOrder(QStringLiteral("valor"), 0);
    EXPECT_EQ(ml.list.columnAtPosition(1), 2);
    ml.manager.SetColumnOrder(QStringLiteral("valor"), -1);
    EXPECT_EQ(ml.list.columnPosition(2), 2);
    // SetColumnVisible finds names without trimming.
    ml.manager.SetColumnVisible(QStringLiteral("valor"), false);
    // Hiding gives width 0; the name with a leading blank matches nothing, so the width stays 0,
    // while VALOR matches regardless of case and restores 1200 twips.
    EXPECT_DOUBLE_EQ(ml.list.columnWidthTwips(2), 0);
    ml.manager.SetColumnVisible(QStringLiteral(" valor"), true);
    EXPECT_DOUBLE_EQ(ml.list.columnWidthTwips(2), 0);
    ml.manager.SetColumnVisible(QStringLiteral("VALOR"), true);
    EXPECT_DOUBLE_EQ(ml.list.columnWidthTwips(2), 1200);
}

// Each test runs once on SQLite and once through ODBC, with dbPathName naming the instances.
INSTANTIATE_TEST_SUITE_P(Paths, Sorting, ::testing::Values(DbPath::Sqlite, DbPath::Odbc), dbPathName);

} // namespace
} // namespace zp::test
