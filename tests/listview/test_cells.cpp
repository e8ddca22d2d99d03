// Cell access, row editing, row queries, cloning and copying, on rows built
// by code; and lists of 40,000 rows.

#include "listviewfixture.h"

#include "common/text/dates.h"

namespace zp::test {
namespace {

using ui::ReportListView;

// Five columns: shown cells 0 to 4, and for each column but Nome a hidden key cell from 5 to 8.
// Rows carry NumRegisto as their item tag. Valor shows two decimals, and Codigo shows labels from
// "1:Sim;2:Não;".
class Cells : public ::testing::Test {
protected:
    void SetUp() override {
        ml.manager.AppendColumns("Nome", 2000, 0, 0, 0, "", "Nome");
        ml.manager.AppendColumns("Valor", 1200, 1, 1, 2, "", "Valor");
        ml.manager.AppendColumns("Data", 1200, 0, 3, 0, "", "Data");
        ml.manager.AppendColumns("Codigo", 1000, 0, 4, 0, "1:Sim;2:Não;", "Codigo");
        ml.manager.AppendColumns("Oculto", 0, 0, 5, 0, "", "Oculto");
        ml.manager.setIdField(QStringLiteral("NumRegisto"));
    }
    // Rows A, B, C... with ids 10, 20, 30...
    void rows(const QStringList &names) {
        for (const QString &name : names) {
            int row = ml.manager.AddNewItem();
            ml.manager.SetColumnValue("Nome", name, row);
            ml.manager.SetColumnValue("NumRegisto", row * 10, row);
        }
    }
    UnscriptedDialogs unscripted;
    ManagedList ml;
};

// Each write is checked three ways: shown text, key cell text and the value read back. Valor reads
// back as Currency, and a null shows 0.00. A code shows its label. Oculto shows nothing but keeps
// the value in its key cell. "nome " still reaches Nome, which has no separate key cell.
TEST_F(Cells, WritingFormatsTheCellAndItsKey) {
    rows({"A"});
    struct Case {
        const char *field;
        QVariant value;
        int cell;
        QString shown;
        int keyCell;
        QString key;
        QVariant read;
    } cases[] = {
        {"Valor", 1234.5, 1, "1234.50", 5, "000000000001234.5000", QVariant::fromValue(Currency::fromDouble(1234.5))},
        {"Valor", QVariant(), 1, "0.00", 5, "000000000000000.0000", QVariant::fromValue(Currency(0))},
        {"Valor", -2.5, 1, "-2.50", 5, "-999999999999997.4999", QVariant::fromValue(Currency::fromDouble(-2.5))},
        {"Data", "2024-01-31", 2, "31-01-2024", 6, "2024-01-31", "2024-01-31"},
        {"Codigo", "2", 3, "Não", 7, "2", "2"},
        {"Codigo", "", 3, "", 7, "", ""},
        {"Oculto", "segredo", 4, "", 8, "segredo", "segredo"},
        {"nome ", "Outro", 0, "Outro", 0, "Outro", "Outro"},
    };
    for (const Case &c : cases) {
        // Copied because SetColumnValue takes the variant by reference and can rewrite it, as the
        // null case below shows.
        QVariant value = c.value;
        ml.manager.SetColumnValue(c.field, value, 1);
        QTreeWidgetItem *row = ml.list.listItem(1);
        EXPECT_EQ(ReportListView::cellText(row, c.cell), c.shown) << c.field;
        // For -2.5 the key digits are 999999999999999.9999 minus 2.5, so a larger negative
        // magnitude gives smaller digits.
        EXPECT_EQ(ReportListView::cellText(row, c.keyCell), c.key) << c.field;
        const QVariant read = ml.manager.GetColumnValue(c.field, 1);
        if (c.read.metaType() == QMetaType::fromType<Currency>())
            EXPECT_EQ(read.value<Currency>(), c.read.value<Currency>()) << c.field;
        else
            EXPECT_EQ(read.toString(), c.read.toString()) << c.field;
    }
    // A null written to a number column comes back as 0 in the caller's variable.
    QVariant null;
    ml.manager.SetColumnValue("Valor", null, 1);
    EXPECT_EQ(null, QVariant(0));
    // Not a number: error 13 before anything is written.
    QVariant bad = QStringLiteral("doze");
    // Text that is not a number raises TypeMismatch, and the cell keeps the 0.00 left by the null
    // write.
    try {
        ml.manager.SetColumnValue("Valor", bad, 1);
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.number(), errors::TypeMismatch);
    }
    EXPECT_EQ(ReportListView::cellText(ml.list.listItem(1), 1), "0.00");
}

// Whatever the text is (valid, impossible, partial or empty), the cell shows exactly what GData
// makes of it, and reading back returns the text as written.
TEST_F(Cells, DateCellsShowWhatGDataShows) {
    rows({"A"});
    const char *dates[] = {"2024-01-31", "2024-02-30", "31-01-2024", "2024-1-5",  "2024-01-31 10:20:00",
                           "não é data", "",           "0000-01-01", "2024-12-31"};
    for (const char *date : dates) {
        ml.manager.SetColumnValue("Data", QString::fromUtf8(date), 1);
        EXPECT_EQ(ReportListView::cellText(ml.list.listItem(1), 2), Tessun::GData(QString::fromUtf8(date))) << date;
        EXPECT_EQ(ml.manager.GetColumnValue("Data", 1).toString(), QString::fromUtf8(date)) << date;
    }
}

// Row 3, C, is current because each AddNewItem selects its row; the negative index is written back
// as 0. Row 4 is past the end, so it reads as invalid and a write there changes nothing.
TEST_F(Cells, RowNumbersAndTheIdField) {
    rows({"A", "B", "C"});
    int index = -3;
    EXPECT_EQ(ml.manager.GetColumnValue("Nome", index).toString(), "C"); // the selected row
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(ml.manager.GetColumnValue("Nome", 4).isValid());
    ml.manager.SetColumnValue("Nome", QStringLiteral("X"), 4);
    EXPECT_EQ(cellColumn(ml.list, 0), (QStringList{"A", "B", "C"}));
    // The id field wins over a column bound to the same name.
    EXPECT_EQ(ml.manager.GetColumnValue(" numregisto ", 2).toInt(), 20);
    // Writing the id changes only the item tag, from 20 to 77, not any cell.
    ml.manager.SetColumnValue("NumRegisto", 77, 2);
    EXPECT_EQ(ReportListView::itemTag(ml.list.listItem(2)).toInt(), 77);
    EXPECT_EQ(ReportListView::cellText(ml.list.listItem(2), 0), "B");
    ml.list.clearSelection();
    // With nothing selected there is no default row, so the read is invalid.
    EXPECT_FALSE(ml.manager.GetColumnValue("Nome").isValid());
}

// AddNewItem() appends after C and returns 4, making the row selected, ticked and current, with 8
// sub-items beside the first cell. With a position it inserts before that row, returns 0 and emits
// ListItemClick once for the new row 2. Rows below keep their tags and colours.
TEST_F(Cells, AppendingAndInsertingRowsKeepTagsWithTheirTexts) {
    rows({"A", "B", "C"});
    EXPECT_EQ(ml.manager.AddNewItem(), 4);
    QTreeWidgetItem *fourth = ml.list.listItem(4);
    EXPECT_TRUE(fourth->isSelected());
    EXPECT_TRUE(ReportListView::isChecked(fourth));
    EXPECT_EQ(ml.manager.LastItemClicked(), fourth);
    EXPECT_EQ(ReportListView::subItemCount(fourth), 8);
    ml.manager.RemoveItemIndex(4);

    QList<int> events;
    QObject::connect(&ml.manager, &CListViewManager::ListItemClick,
                     [&](QTreeWidgetItem *a, QTreeWidgetItem *) { events << ml.list.rowOf(a); });
    ml.list.setColumnsMovable(true);
    ReportListView::setCellForeColor(ml.list.listItem(2), 0, Qt::red);
    EXPECT_EQ(ml.manager.AddNewItem(2), 0);
    EXPECT_EQ(cellColumn(ml.list, 0), (QStringList{"A", "", "B", "C"}));
    EXPECT_EQ(events, QList<int>{2});
    // B keeps its id and colour; the blank row is untagged and ticked.
    EXPECT_EQ(ReportListView::itemTag(ml.list.listItem(3)).toInt(), 20);
    EXPECT_EQ(ReportListView::cellForeColor(ml.list.listItem(3), 0), QColor(Qt::red));
    EXPECT_FALSE(ReportListView::itemTag(ml.list.listItem(2)).isValid());
    EXPECT_TRUE(ReportListView::isChecked(ml.list.listItem(2)));
    EXPECT_EQ(ml.manager.LastItemClicked(), ml.list.listItem(2));
    // Without a row number the write goes to the current row, the one just inserted at 2.
    ml.manager.SetColumnValue("Nome", QStringLiteral("novo"));
    EXPECT_EQ(ReportListView::cellText(ml.list.listItem(2), 0), "novo");
    // Beyond the end: before the last row.
    ml.manager.AddNewItem(9);
    EXPECT_EQ(cellColumn(ml.list, 0), (QStringList{"A", "novo", "B", "", "C"}));
    // On an empty list an insert appends.
    ml.list.clearListItems();
    // Returns 1 here, the appended row, unlike the 0 of an insert.
    EXPECT_EQ(ml.manager.AddNewItem(3), 1);
    EXPECT_EQ(ml.list.itemCount(), 1);
}

// Index 0 removes the current row, E, and D at row 4 becomes current; 7 and -1 are out of range
// and remove nothing. Row 1 is then removed while row 3 is selected, after which the new row 1 is
// current and exactly one cell in the whole list is bold.
TEST_F(Cells, RemovingRowsLeavesOneCurrentRow) {
    rows({"A", "B", "C", "D", "E"});
    ml.manager.RemoveItemIndex(0); // the selected last row
    EXPECT_EQ(ml.manager.LastItemClicked(), ml.list.listItem(4));
    ml.manager.RemoveItemIndex(7);
    ml.manager.RemoveItemIndex(-1);
    EXPECT_EQ(ml.list.itemCount(), 4);
    ml.manager.SetSelectedItem(3);
    ml.manager.RemoveItemIndex(1);
    int bold = 0;
    for (int r = 1; r <= ml.list.itemCount(); ++r)
        bold += boldCells(ml.list.listItem(r), 5).size();
    EXPECT_EQ(bold, 1);
    EXPECT_EQ(ml.manager.LastItemClicked(), ml.list.listItem(1));
    EXPECT_EQ(cellColumn(ml.list, 0), (QStringList{"B", "C", "D"}));

    // Marks: exact text only; a number never matches.
    ReportListView::setItemTag(ml.list.listItem(1), QStringLiteral("X"));
    ReportListView::setItemTag(ml.list.listItem(2), QStringLiteral("x"));
    ml.list.clearSelection();
    ml.manager.RemoveMarkedItems();
    EXPECT_EQ(cellColumn(ml.list, 0), (QStringList{"C", "D"}));
    EXPECT_EQ(ml.manager.LastItemClicked(), ml.list.listItem(1));
    ReportListView::setItemTag(ml.list.listItem(1), QVariant());
    ml.manager.RemoveMarkedItems(QString());
    EXPECT_EQ(cellColumn(ml.list, 0), QStringList{"D"});

    // By id: tags 5, "X", 12.
    ml.list.clearListItems();
    rows({"P", "Q", "R"});
    ReportListView::setItemTag(ml.list.listItem(1), 5);
    ReportListView::setItemTag(ml.list.listItem(2), QStringLiteral("X"));
    ReportListView::setItemTag(ml.list.listItem(3), 12);
    // 99 matches no tag. 12 removes R, and Q, the row before it, becomes current. The "X" row goes
    // with RemoveMarkedItems and P goes with id 5, leaving no current row.
    ml.manager.RemoveItemID(99);
    EXPECT_EQ(ml.list.itemCount(), 3);
    ml.manager.RemoveItemID(12);
    EXPECT_EQ(cellColumn(ml.list, 0), (QStringList{"P", "Q"}));
    EXPECT_EQ(ml.manager.LastItemClicked(), ml.list.listItem(2));
    ml.manager.RemoveMarkedItems();
    ml.manager.RemoveItemID(5);
    EXPECT_EQ(ml.list.itemCount(), 0);
    EXPECT_EQ(ml.manager.LastItemClicked(), nullptr);
}

// FindItem searches forward from the start row by exact, case-sensitive value. "Rui" from 1 gives
// 2 and from 3 gives 4, "ana" skips "Ana" at 1, a missing value gives -1, and NumRegisto is
// matched against the id tags, so 30 gives row 3.
TEST_F(Cells, FindItemCountsAndColours) {
    rows({"Ana", "Rui", "ana", "Rui", "Eva"});
    struct Case {
        const char *field;
        QVariant value;
        QVariant start;
        int found;
    } cases[] = {
        {"Nome", "Rui", 1, 2},    {"Nome", "Rui", 3, 4}, {"Nome", "ana", 1, 3}, {"Nome", "Zé", 1, -1},
        {"NumRegisto", 30, 1, 3}, {"Nada", "", 2, 2},    {"Nome", "Eva", 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ml.manager.FindItem(c.field, c.value, c.start), c.found) << c.field << " " << c.found;
    EXPECT_EQ(ml.manager.GetCheckedCount(), 0); // ticked, but no boxes shown
    ml.list.setCheckboxes(true);
    // Once boxes are shown all five ticked rows count, and row 1 reports Qt::Checked.
    EXPECT_EQ(ml.manager.GetCheckedCount(), 5);
    EXPECT_EQ(ml.list.listItem(1)->data(0, Qt::CheckStateRole).toInt(), int(Qt::Checked));

    int index = 0;
    // The colour number has red in its low byte: 255 paints (255, 0, 0) and 0xFF0000 paints (0, 0,
    // 255), on every cell through key cell 8. Index 0 resolves to the current row and is written
    // back as 5.
    ml.manager.ChangeItemColor(255, index);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(ReportListView::cellForeColor(ml.list.listItem(5), 0), QColor(255, 0, 0));
    EXPECT_EQ(ReportListView::cellForeColor(ml.list.listItem(5), 8), QColor(255, 0, 0));
    index = -5;
    // -5 is written back as 1, and row 1 is the row painted.
    ml.manager.ChangeItemColor(0xFF0000, index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(ReportListView::cellForeColor(ml.list.listItem(1), 0), QColor(0, 0, 255));
}

// CloneMe fills the unique_ptr with a new manager on dest that copies columns, fields, widths, the
// id field and the events flag. It copies rows only when asked, and then keeps key cells but not
// item tags.
TEST_F(Cells, ClonesAndCopies) {
    rows({"A", "B", "C", "D", "E"});
    ml.manager.SetColumnValue("Valor", 3.5, 2);
    ml.manager.SetColumnVisible("Valor", false);
    ml.manager.SetSelectedItem(3);
    ReportListView dest;
    std::unique_ptr<CListViewManager> clone;
    ml.manager.CloneMe(clone, dest);
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->fieldNames(), ml.manager.fieldNames());
    EXPECT_EQ(clone->columns().size(), ml.manager.columns().size());
    // All five headers come over, hidden Valor included.
    EXPECT_EQ(dest.columnHeaderCount(), 5);
    EXPECT_DOUBLE_EQ(dest.columnWidthTwips(2), 1200);
    EXPECT_EQ(dest.itemCount(), 0);
    EXPECT_EQ(clone->LastItemClicked(), nullptr);
    EXPECT_EQ(clone->IdField(), "NumRegisto");
    EXPECT_TRUE(clone->WithListViewEvents());

    // The same unique_ptr is refilled; with rows copied, row 3 stays the current row.
    ml.manager.CloneMe(clone, dest, true);
    EXPECT_EQ(cellColumn(dest, 0), cellColumn(ml.list, 0));
    EXPECT_EQ(cellColumn(dest, 5), cellColumn(ml.list, 5));
    EXPECT_FALSE(ReportListView::itemTag(dest.listItem(1)).isValid());
    EXPECT_EQ(clone->LastItemClicked(), dest.listItem(3));
    // Without a current row the clone selects none.
    ml.list.clearListItems();
    ml.list.addListItem("P");
    ml.list.addListItem("Q");
    ASSERT_EQ(ml.manager.LastItemClicked(), nullptr);
    ml.manager.CloneMe(clone, dest, true);
    EXPECT_EQ(dest.itemCount(), 2);
    EXPECT_EQ(clone->LastItemClicked(), nullptr);
    EXPECT_EQ(dest.selectedItem(), nullptr);

    ml.list.clearListItems();
    rows({"A", "B", "C"});
    ReportListView target;
    target.addColumnHeader("Nome");
    target.addListItem("x");
    target.addListItem("y");
    ReportListView::setItemTag(target.listItem(1), 1);
    // The list has three rows here, so 0 and 4 copy nothing. With a position, 1 inserts at the top
    // while 9 and -2 append. The target's own row x keeps tag 1, and a copied row carries its key
    // cells even though target has only one header.
    ml.manager.CopyItem(0, target);
    ml.manager.CopyItem(4, target);
    EXPECT_EQ(target.itemCount(), 2);
    ml.manager.CopyItem(2, target, 1);
    ml.manager.CopyItem(3, target, 9);
    ml.manager.CopyItem(1, target, -2);
    EXPECT_EQ(cellColumn(target, 0), (QStringList{"B", "x", "y", "C", "A"}));
    EXPECT_EQ(ReportListView::itemTag(target.listItem(2)).toInt(), 1);
    EXPECT_EQ(ReportListView::cellText(target.listItem(1), 5), ReportListView::cellText(ml.list.listItem(2), 5));
}

// 40,000 rows go past 32,767, the largest 16-bit signed value. Row numbers beyond it must still
// work for find, removal by index, id and mark, and sorting.
TEST(LargeLists, RowsBeyond32767AreFoundAndRemoved) {
    UnscriptedDialogs unscripted;
    TempDatabase db;
    db::Connection conn = db.open();
    ManagedList ml;
    ml.manager.AppendColumns("Nome", 2000, 0, 0, 0, "", "Nome");
    ml.manager.AppendColumns("Valor", 1000, 1, 1, 0, "", "Valor");
    // The recursive query yields one row for each number from 1 to the bound parameter, 40,000.
    ml.manager.Load(conn,
                    QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                   "SELECT i AS NumRegisto, 'R' || i AS Nome, i AS Valor FROM n"),
                    {40000});
    ASSERT_EQ(ml.list.itemCount(), 40000);
    EXPECT_EQ(ml.manager.FindItem("Nome", QStringLiteral("R40000")), 40000);
    // Starting at 33,000, the search still finds NumRegisto 39999 on row 39999.
    EXPECT_EQ(ml.manager.FindItem("NumRegisto", 39999, 33000), 39999);
    ml.manager.RemoveItemIndex(40000);
    EXPECT_EQ(ml.list.itemCount(), 39999);
    // Removing the last row makes the new last row current.
    EXPECT_EQ(ml.manager.LastItemClicked(), ml.list.listItem(39999));
    ml.manager.RemoveItemID(35000);
    EXPECT_EQ(ml.manager.FindItem("Nome", QStringLiteral("R35000")), -1);
    ReportListView::setItemTag(ml.list.listItem(39000), QStringLiteral("X"));
    ml.manager.RemoveMarkedItems();
    // One row goes by id and one by mark, so 39,999 drops to 39,997.
    EXPECT_EQ(ml.list.itemCount(), 39997);
    // With 1, the largest remaining Valor, 39999, comes first.
    ml.manager.OrderByField("Valor", 1);
    EXPECT_EQ(ReportListView::cellText(ml.list.listItem(1), 0), "R39999");
}

} // namespace
} // namespace zp::test
