// Loading rows from the database: events, Cancel, the kept position, cells and
// sort keys per column type, ids, failures, single runs and bound reruns.

#include "listviewfixture.h"

#include <QHeaderView>

namespace zp::test {
namespace {

using ui::ReportListView;

class Load : public ListDbTest {};

// Load takes the statement by reference and trims it in place, so the caller's string loses its
// outer spaces. RecordCount is raised once before any progress, and ActualRecord then counts 1, 2,
// 3 for the three rows.
TEST_P(Load, RaisesCountThenProgressAndKeepsTheTrimmedStatement) {
    addArticles(3);
    ml.articleColumns();
    QList<int> events; // count as negative, progress as positive
    QObject::connect(&ml.manager, &CListViewManager::RecordCount, [&](int n) { events << -n; });
    QObject::connect(&ml.manager, &CListViewManager::ActualRecord, [&](int n) { events << n; });
    QString sql = QStringLiteral("  SELECT * FROM Artigos ORDER BY NumRegisto  ");
    ml.manager.Load(conn, sql);
    EXPECT_EQ(sql, QStringLiteral("SELECT * FROM Artigos ORDER BY NumRegisto"));
    EXPECT_EQ(ml.manager.LastSQL(), sql);
    EXPECT_EQ(ml.manager.FirstSQL(), sql);
    EXPECT_EQ(events, (QList<int>{-3, 1, 2, 3}));
    EXPECT_EQ(cellColumn(ml.list, 0), (QStringList{"A1", "A2", "A3"}));
    // Every row ticked (kept without a box), row 1 selected, current and bold.
    EXPECT_TRUE(ReportListView::isChecked(ml.list.listItem(2)));
    EXPECT_FALSE(ml.list.listItem(2)->data(0, Qt::CheckStateRole).isValid());
    EXPECT_EQ(ml.manager.LastItemClicked(), ml.list.listItem(1));
    EXPECT_EQ(boldCells(ml.list.listItem(1), 5), QList<int>{0});

    // A second statement leaves FirstSQL; a blank one reruns LastSQL.
    QString other = QStringLiteral("SELECT * FROM Artigos WHERE NumRegisto = 2");
    ml.manager.Load(conn, other);
    EXPECT_EQ(ml.manager.FirstSQL(), sql);
    // With no statement, Load reruns LastSQL, which is now the NumRegisto = 2 filter, so only A2
    // is shown.
    ml.manager.Load(conn);
    EXPECT_EQ(cellColumn(ml.list, 0), QStringList{"A2"});
}

// Cancel is set from inside the progress handler at row 2, yet three rows end up in the list and
// no progress is raised for the third. Cancel reads false again once Load returns, so the flag
// does not carry over to the next Load.
TEST_P(Load, CancelInAHandlerKeepsTheRowBeingAdded) {
    addArticles(5);
    ml.articleColumns();
    QList<int> progress;
    QObject::connect(&ml.manager, &CListViewManager::ActualRecord, [&](int n) {
        progress << n;
        if (n == 2)
            ml.manager.setCancel(true);
    });
    ml.manager.Load(conn, QStringLiteral("SELECT * FROM Artigos"));
    EXPECT_EQ(ml.list.itemCount(), 3);
    EXPECT_EQ(progress, (QList<int>{1, 2}));
    EXPECT_FALSE(ml.manager.Cancel());
    // Cancel set beforehand stops after the first row.
    ml.manager.setCancel(true);
    EXPECT_TRUE(ml.manager.Cancel());
    EXPECT_TRUE(ml.manager.Cancel());
    ml.manager.Load(conn);
    EXPECT_EQ(ml.list.itemCount(), 1);
}

// Row 4 is selected, and each reload passes keep = true. With 6 rows, row 4 still exists and stays
// selected. With 2 rows, the selection drops to the last row, 2. With 10 rows again, it stays at
// 2, so the kept number is the one from the previous load, not the first one.
TEST_P(Load, KeepsTheSelectedRowNumber) {
    addArticles(10);
    ml.articleColumns();
    ml.manager.Load(conn, QStringLiteral("SELECT * FROM Artigos ORDER BY NumRegisto"));
    ml.list.setSelectedItem(ml.list.listItem(4));
    struct Case {
        int rows;
        bool keep;
        int selected;
    } cases[] = {{6, true, 4}, {2, true, 2}, {10, true, 2}};
    for (const Case &c : cases) {
        ml.manager.Load(conn, QStringLiteral("SELECT * FROM Artigos WHERE NumRegisto <= ? ORDER BY NumRegisto"),
                        {c.rows}, c.keep);
        EXPECT_EQ(ml.list.rowOf(ml.list.selectedItem()), c.selected) << c.rows;
        EXPECT_EQ(ml.manager.LastItemClicked(), ml.list.selectedItem());
    }
}

// Row 7 fills every column, row 8 has a negative value, a Codigo of "9" and no Oculto, and row 9
// is all null. Together they cover each formatting path and the null defaults.
TEST_P(Load, CellsAndKeysByColumnType) {
    addArticle(7, "Pão", 1234.5, "2024-01-31", "2", "escondido");
    addArticle(8, "Sal", -3, "2023-12-01", "9", QVariant());
    addArticle(9, QVariant(), QVariant(), QVariant(), QVariant(), QVariant());
    ml.articleColumns();
    ml.manager.Load(conn, QStringLiteral("SELECT * FROM Artigos ORDER BY NumRegisto"));
    ASSERT_EQ(ml.list.itemCount(), 3);
    // Visible cells 0..4, then the keys of Valor, Data, Codigo, Oculto at 5..8.
    const QStringList first{"Pão",        "1234.50", "31-01-2024", "Não", "", "000000000001234.5000",
                            "2024-01-31", "2",       "escondido"};
    // The Valor key for -3 after the minus sign is 999999999999999.9999 minus 3. A larger negative
    // therefore gives a smaller string, and text order follows number order.
    const QStringList second{"Sal", "-3.00", "01-12-2023", "", "", "-999999999999996.9999", "2023-12-01", "9", ""};
    // A null Valor shows as 0.00 and gets the zero key, while null text, date and list cells stay
    // empty.
    const QStringList third{"", "0.00", "", "", "", "000000000000000.0000", "", "", ""};
    const QStringList *expected[] = {&first, &second, &third};
    for (int r = 1; r <= 3; ++r)
        for (int c = 0; c < 9; ++c)
            EXPECT_EQ(ReportListView::cellText(ml.list.listItem(r), c), expected[r - 1]->at(c)) << r << "/" << c;
    // Ids from NumRegisto by default.
    EXPECT_EQ(ml.manager.IdField(), QStringLiteral("NumRegisto"));
    EXPECT_EQ(ReportListView::itemTag(ml.list.listItem(1)).toInt(), 7);
    // The headers point at their keys: Valor 5, Data 6, Codigo 7, Oculto 8.
    EXPECT_EQ(ml.list.columnTag(2), "5");
    EXPECT_EQ(ml.list.columnTag(5), "8");
}

// IdField reads empty before any load; the previous test shows Load filling it with NumRegisto.
// Setting it to empty explicitly suppresses that, and rows get no tag.
TEST_P(Load, IdFieldAssignedEmptyKeepsNoIds) {
    addArticles(2);
    ml.articleColumns();
    EXPECT_EQ(ml.manager.IdField(), QString());
    ml.manager.setIdField(QString());
    ml.manager.Load(conn, QStringLiteral("SELECT * FROM Artigos"));
    EXPECT_FALSE(ReportListView::itemTag(ml.list.listItem(1)).isValid());
}

// A first load fills the list, so the empty list checked afterwards proves that a failing Load
// also clears what was shown before. The Critical box text contains " - " between its parts.
TEST_P(Load, AFailingStatementShowsTheErrorAndKeepsNothing) {
    addArticles(2);
    ml.articleColumns();
    ml.manager.Load(conn, QStringLiteral("SELECT * FROM Artigos"));
    ui::DialogScript script;
    ml.manager.Load(conn, QStringLiteral("SELECT * FROM NaoExiste"));
    ASSERT_EQ(script.count(ui::ShownBox::Message), 1);
    EXPECT_EQ(script.shown().at(0).style, ui::mb::Critical);
    EXPECT_TRUE(script.shown().at(0).text.contains(QStringLiteral(" - "))) << script.shown().at(0).text.toStdString();
    EXPECT_EQ(ml.list.itemCount(), 0);
    EXPECT_EQ(ml.manager.LastItemClicked(), nullptr);
    // A closed connection ends the same way.
    conn.close();
    ml.manager.Load(conn);
    EXPECT_EQ(script.count(ui::ShownBox::Message), 2);
}

// The INSERT must run exactly once: the table holds 2 rows afterwards, not 4. The single
// RecordCount matches whatever the driver lets the list show.
TEST_P(Load, RunsAStatementOnceAndCountsWhatItShows) {
    ml.articleColumns();
    QList<int> counts;
    QObject::connect(&ml.manager, &CListViewManager::RecordCount, [&](int n) { counts << n; });
    ml.manager.Load(conn, QStringLiteral("INSERT INTO Artigos (Nome, Valor) VALUES ('Novo', 2), ('Outro', 3) "
                                         "RETURNING NumRegisto, Nome, Valor"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Artigos")).toInt(), 2);
    ASSERT_EQ(counts.size(), 1);
    EXPECT_EQ(counts.at(0), ml.list.itemCount());
    // The SQLite ODBC driver reports no rows set for RETURNING: nothing shown, count 0.
    EXPECT_EQ(ml.list.itemCount(), GetParam() == DbPath::Sqlite ? 2 : 0);
    // A statement without rows set counts 0 and ends.
    counts.clear();
    // A statement with no result set empties the list and reports a count of 0. Every Valor
    // becomes 9, and two rows give a sum of 18.
    ml.manager.Load(conn, QStringLiteral("UPDATE Artigos SET Valor = 9"));
    EXPECT_EQ(counts, QList<int>{0});
    EXPECT_EQ(ml.list.itemCount(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SUM(Valor) FROM Artigos")).toInt(), 18);
}

// setFirstSQL keeps the bound values with the statement, so a plain Load(conn) runs it with 4 and
// shows A5 and A6.
TEST_P(Load, RerunsBindTheValuesKeptWithTheStatement) {
    addArticles(6);
    ml.articleColumns();
    ml.manager.setFirstSQL(QStringLiteral("SELECT * FROM Artigos WHERE NumRegisto > ?"), {4});
    ml.manager.Load(conn);
    EXPECT_EQ(cellColumn(ml.list, 0), (QStringList{"A5", "A6"}));
    // The quotes travel as a bound value, so the name is matched literally and no row has it.
    ml.manager.Load(conn, QStringLiteral("SELECT * FROM Artigos WHERE Nome = ?"), {QStringLiteral("A2' OR '1'='1")});
    EXPECT_EQ(ml.list.itemCount(), 0);
    ml.manager.Load(conn, QStringLiteral("SELECT * FROM Artigos WHERE Nome IN (?, ?)"), {"A1", "A3"});
    // Row 20 is added after the load. The rerun binds A1 and A3 again, so the new row named A1
    // appears as a third row.
    addArticle(20, "A1", 0);
    ml.manager.Load(conn);
    EXPECT_EQ(cellColumn(ml.list, 0), (QStringList{"A1", "A3", "A1"}));
}

// At progress 2, the handler starts a second Load. The outer one stops adding rows once the inner
// returns, so only the inner result, A5, remains, and its row 1 is the last clicked.
TEST_P(Load, ALoadFromItsOwnHandlerEndsTheOuterOneQuietly) {
    addArticles(5);
    ml.articleColumns();
    int nested = 0;
    auto nesting = QObject::connect(&ml.manager, &CListViewManager::ActualRecord, [&](int n) {
        if (n == 2 && nested++ == 0)
            ml.manager.Load(conn, QStringLiteral("SELECT * FROM Artigos WHERE NumRegisto = 5"));
    });
    ml.manager.Load(conn, QStringLiteral("SELECT * FROM Artigos ORDER BY NumRegisto"));
    EXPECT_EQ(cellColumn(ml.list, 0), QStringList{"A5"});
    EXPECT_EQ(ml.manager.LastItemClicked(), ml.list.listItem(1));

    // A handler that empties the list, or destroys it.
    QObject::disconnect(nesting);
    // A handler that clears the list on each row leaves no item to remember, so LastItemClicked
    // ends as null.
    auto conn1 = QObject::connect(&ml.manager, &CListViewManager::ActualRecord, [&](int) { ml.list.clearListItems(); });
    ml.manager.Load(conn, QStringLiteral("SELECT * FROM Artigos"));
    EXPECT_EQ(ml.manager.LastItemClicked(), nullptr);
    QObject::disconnect(conn1);
    auto *doomed = new ui::ReportListView;
    ml.manager.setListView(doomed);
    ml.articleColumns();
    // Deleting the list from the RecordCount handler makes the manager drop its ListView pointer,
    // and Load returns without touching the deleted list.
    QObject::connect(&ml.manager, &CListViewManager::RecordCount, [&](int) { delete doomed; });
    ml.manager.Load(conn, QStringLiteral("SELECT * FROM Artigos"));
    EXPECT_EQ(ml.manager.ListView(), nullptr);
    EXPECT_EQ(ml.manager.LastItemClicked(), nullptr);
}

// Row 1 is unticked here so that the check after UpdateSelectedItem can show that the tick is left
// alone.
TEST_P(Load, AddItemAndUpdateSelectedItem) {
    addArticles(3);
    ml.articleColumns();
    ml.manager.Load(conn, QStringLiteral("SELECT * FROM Artigos WHERE NumRegisto = 1"));
    ml.list.setChecked(ml.list.listItem(1), false);
    QList<std::pair<QTreeWidgetItem *, QTreeWidgetItem *>> clicks;
    QObject::connect(&ml.manager, &CListViewManager::ListItemClick,
                     [&](QTreeWidgetItem *a, QTreeWidgetItem *b) { clicks << std::make_pair(a, b); });
    // The statement returns rows 2 and 3, but only one row is appended, giving two items.
    // ListItemClick is raised with the new row in both arguments, and the bold mark and the
    // selection move to it.
    ml.manager.AddItem(conn, QStringLiteral("SELECT * FROM Artigos WHERE NumRegisto >= ? ORDER BY NumRegisto"), {2});
    ASSERT_EQ(ml.list.itemCount(), 2);
    QTreeWidgetItem *added = ml.list.listItem(2);
    EXPECT_EQ(clicks, (QList<std::pair<QTreeWidgetItem *, QTreeWidgetItem *>>{{added, added}}));
    EXPECT_EQ(boldCells(added, 5), QList<int>{0});
    EXPECT_EQ(boldCells(ml.list.listItem(1), 5), QList<int>{});
    EXPECT_EQ(ml.list.selectedCount(), 1);

    // Rewrites the selected row's cells and keys; tag and tick stay.
    ml.list.setSelectedItem(ml.list.listItem(1));
    // The statement returns NumRegisto 99, yet the tag stays 1: the update rewrites visible cells
    // and keys only. The Valor 5 is formatted as 5.00 with key 000000000000005.0000.
    ml.manager.UpdateSelectedItem(conn, QStringLiteral("SELECT 99 AS NumRegisto, 'Novo' AS Nome, 5 AS Valor"));
    EXPECT_EQ(ReportListView::cellText(ml.list.listItem(1), 0), "Novo");
    EXPECT_EQ(ReportListView::cellText(ml.list.listItem(1), 1), "5.00");
    EXPECT_EQ(ReportListView::cellText(ml.list.listItem(1), 5), "000000000000005.0000");
    EXPECT_EQ(ReportListView::itemTag(ml.list.listItem(1)).toInt(), 1);
    EXPECT_FALSE(ReportListView::isChecked(ml.list.listItem(1)));
    EXPECT_EQ(ml.manager.LastItemClicked(), ml.list.listItem(1));
    // No row: nothing changes. A failing statement reaches the caller.
    ml.manager.UpdateSelectedItem(conn, QStringLiteral("SELECT * FROM Artigos WHERE 0"));
    EXPECT_EQ(ReportListView::cellText(ml.list.listItem(1), 0), "Novo");
    // Unlike Load, which shows a message, AddItem lets the failure reach the caller as Error.
    EXPECT_THROW(ml.manager.AddItem(conn, QStringLiteral("SELECT * FROM NaoExiste")), Error);
}

TEST_P(Load, FieldNamesAndColumnsThatDifferInNumberStayInRange) {
    addArticles(2);
    ml.articleColumns();
    // With one field name for more columns, Nome still fills cell 0. Valor has no field name, so
    // GetColumnValue finds nothing for it.
    ml.manager.AssignFields({QStringLiteral("Nome")});
    ml.manager.Load(conn, QStringLiteral("SELECT * FROM Artigos ORDER BY NumRegisto"));
    ASSERT_EQ(ml.list.itemCount(), 2);
    EXPECT_EQ(ReportListView::cellText(ml.list.listItem(2), 0), "A2");
    EXPECT_FALSE(ml.manager.GetColumnValue(QStringLiteral("Valor"), 1).isValid());
    ml.list.header()->sectionClicked(1); // a key cell with nothing behind it still sorts
    // Ten names for fewer columns: the known ones still map to their cells, and the names past the
    // columns read as invalid, are not written by SetColumnValue and are never found by FindItem.
    ml.manager.AssignFields(
        {"Nome", "Valor", "Data", "Codigo", "Oculto", "NumRegisto", "Extra", "Mais", "Ainda", "Fim"});
    ml.manager.Load(conn);
    ASSERT_EQ(ml.list.itemCount(), 2);
    EXPECT_EQ(ReportListView::cellText(ml.list.listItem(1), 1), "1.50");
    EXPECT_FALSE(ml.manager.GetColumnValue(QStringLiteral("Extra"), 1).isValid());
    int row = 1;
    ml.manager.SetColumnValue(QStringLiteral("Fim"), QStringLiteral("x"), row);
    EXPECT_EQ(ml.manager.FindItem(QStringLiteral("Fim"), QStringLiteral("x")), -1);
}

// Each Load test runs once against the SQLite path and once against the ODBC path, and dbPathName
// names the run.
INSTANTIATE_TEST_SUITE_P(Paths, Load, ::testing::Values(DbPath::Sqlite, DbPath::Odbc), dbPathName);

} // namespace
} // namespace zp::test
