// Filling report lists from queries, column widths in the settings store and
// the list-mode flags.

#include "common/data/mainmod.h"
#include "common/lists/listload.h"
#include "common/lists/reportlist.h"
#include "common/lists/sortkeys.h"
#include "platform/ui/listview.h"
#include "platform/ui/settings.h"
#include "platform/ui/waitcursor.h"
#include "support/dbfixture.h"

#include <QDate>
#include <QLocale>
#include <gtest/gtest.h>

using namespace zp;
using ui::ReportListView;

namespace {

// Cells: 0 Codigo, 1 Nome, 2 Data, 3 Valor, 4 Ref (a key of no kind),
// 5 DATA_Data, 6 VALOR_Valor.
const QString Columns =
    QStringLiteral("Código,1000,E,,Codigo/Nome,2000,E,,Nome/Data,1000,E,DATA,DataEnvio/Valor,1000,D,VALOR,Montante/"
                   "Ref,500,E,REF,Codigo/");

// Reads every cell of one row, from cell 0 to the last column; rows are addressed from 1, as
// listItem expects.
QStringList rowTexts(const ReportListView &list, int row) {
    QStringList out;
    for (int cell = 0; cell < list.columnHeaderCount(); ++cell)
        out << ReportListView::cellText(list.listItem(row), cell);
    return out;
}

// Collects rows 1 to itemCount inclusive, so an empty list yields an empty vector.
std::vector<QStringList> allRows(const ReportListView &list) {
    std::vector<QStringList> out;
    for (int row = 1; row <= list.itemCount(); ++row)
        out.push_back(rowTexts(list, row));
    return out;
}

// Five documents cover the value cases: B2 has only its code, E5 has no code, C3 holds a quote in
// its name and D4 a negative amount. The columns are built before the connection is opened, and
// each test loads into the same list.
class ListLoad : public test::DbFixture {
protected:
    void SetUp() override {
        db.run({QStringLiteral("create table Docs (Ordem integer, Codigo text, Nome text, DataEnvio text, "
                               "Montante numeric)"),
                QStringLiteral("insert into Docs values (1, 'A1', 'Alfa', '2007-12-31', 1234.5)"),
                QStringLiteral("insert into Docs values (2, 'B2', null, null, null)"),
                QStringLiteral("insert into Docs values (3, 'C3', 'O''Neil', '2008-01-02', 0.25)"),
                QStringLiteral("insert into Docs values (4, 'D4', 'Delta', '2008-01-03', -5)"),
                QStringLiteral("insert into Docs values (5, null, 'Eco', '2008-01-04', 7)")});
        Gerex::Cria_lvwLISTA(list, Columns);
        conn = db.open();
    }
    // Mode and check go straight to CarregaLVW_GERAL with the fixture's list and connection; check
    // defaults to false, leaving new rows unchecked.
    bool load(const QString &sql, const QString &mode, bool check = false) {
        return Gerex::CarregaLVW_GERAL(list, sql, mode, conn, check);
    }
    ReportListView list;
    db::Connection conn;
};

// Row A1 shows the date as dd-MM-yyyy and the amount with a thousands comma and two decimals; cell
// 4 repeats the code because its REF key is of no kind, while the hidden keys keep the ISO date
// and the amount as fifteen zero-padded integer digits and four decimals, so 1234.5 gives
// 000000000001234.5000.
const QStringList A1 = {"A1", "Alfa", "31-12-2007", "1,234.50", "A1", "2007-12-31", "000000000001234.5000"};
// Nulls give empty text in every cell, hidden keys included.
const QStringList B2 = {"B2", "", "", "", "B2", "", ""};
const QStringList C3 = {"C3", "O'Neil", "02-01-2008", "0.25", "C3", "2008-01-02", "000000000000000.2500"};
// A negative amount keys as a minus sign followed by 999999999999999.9999 plus the amount, so -5
// gives 999999999999994.9999. A larger debt therefore gives smaller text, and with '-' before '0'
// every negative key sorts before every non-negative one.
const QStringList D4 = {"D4", "Delta", "03-01-2008", "-5.00", "D4", "2008-01-03", "-999999999999994.9999"};
const QStringList E5 = {"", "Eco", "04-01-2008", "7.00", "", "2008-01-04", "000000000000007.0000"};

TEST_F(ListLoad, DisplayTextsKeysAndNullsOfEachKind) {
    EXPECT_TRUE(load("select * from Docs order by Ordem", ""));
    EXPECT_EQ(allRows(list), (std::vector<QStringList>{A1, B2, C3, D4, E5}));
    // A successful load leaves no wait cursor shown.
    EXPECT_FALSE(ui::WaitCursor::isShown());
}

// The same rows through the ODBC driver, whose values come typed otherwise.
class ListLoadPaths : public test::DbPathFixture {};

// The ? placeholder is bound from the value list, so Ordem <> 3 leaves rows 1, 2 and 4; the
// expected texts are the same whichever driver fetched them.
TEST_P(ListLoadPaths, SameTextsOnEitherPath) {
    db.run({QStringLiteral("create table Docs (Ordem integer, Codigo text, Nome text, DataEnvio text, "
                           "Montante numeric)"),
            QStringLiteral("insert into Docs values (1, 'A1', 'Alfa', '2007-12-31', 1234.5)"),
            QStringLiteral("insert into Docs values (2, 'B2', null, null, null)"),
            QStringLiteral("insert into Docs values (4, 'D4', 'Delta', '2008-01-03', -5)")});
    ReportListView list;
    Gerex::Cria_lvwLISTA(list, Columns);
    db::Connection conn = db.open();
    EXPECT_TRUE(Gerex::CarregaLVW_GERAL(list, "select * from Docs where Ordem <> ? order by Ordem", {3}, "", conn));
    EXPECT_EQ(allRows(list), (std::vector<QStringList>{A1, B2, D4}));
}

// Runs the test once per driver path, named by dbPathName.
INSTANTIATE_TEST_SUITE_P(Paths, ListLoadPaths, ::testing::Values(test::DbPath::Sqlite, test::DbPath::Odbc),
                         test::dbPathName);

// Walks the modes on one list: the empty mode clears first, dropping the planted row; mode letters
// match without regard to case, as lower-case "n" and "a" show.
TEST_F(ListLoad, TheFourModes) {
    list.addListItem("velha");
    // Empty mode: the list is emptied first.
    EXPECT_TRUE(load("select * from Docs where Ordem <= 2 order by Ordem", ""));
    EXPECT_EQ(allRows(list), (std::vector<QStringList>{A1, B2}));
    // Another mode appends.
    EXPECT_TRUE(load("select * from Docs where Ordem = 3", "x"));
    EXPECT_EQ(allRows(list), (std::vector<QStringList>{A1, B2, C3}));
    // "N" appends, selects and shows each new row.
    EXPECT_TRUE(load("select * from Docs where Ordem = 4", "n"));
    EXPECT_EQ(allRows(list), (std::vector<QStringList>{A1, B2, C3, D4}));
    // Mode N leaves the last appended row, row 4, selected.
    EXPECT_EQ(list.rowOf(list.selectedItem()), 4);
    // "A" rewrites the selected row; its own text stays.
    list.setSelectedItem(list.listItem(2));
    EXPECT_TRUE(load("select * from Docs where Ordem = 1", "a"));
    // A1's Ref cell also reads "A1", so only cell 0 keeps the selected row's own text.
    QStringList rewritten = A1;
    rewritten[0] = "B2";
    EXPECT_EQ(allRows(list), (std::vector<QStringList>{A1, rewritten, C3, D4}));
    // No record: the empty mode empties, the others keep the list.
    for (const char *mode : {"x", "N", "A"}) {
        EXPECT_TRUE(load("select * from Docs where Ordem = 0", QString::fromLatin1(mode)));
        EXPECT_EQ(list.itemCount(), 4) << mode;
    }
    EXPECT_TRUE(load("select * from Docs where Ordem = 0", ""));
    EXPECT_EQ(list.itemCount(), 0);
}

// The bound name holds a quote and matches as a plain value; passing check as true ticks the
// loaded row, while the later load with check left false adds row 2 unticked.
TEST_F(ListLoad, BoundValuesAndCheckBoxes) {
    list.setCheckboxes(true);
    EXPECT_TRUE(
        Gerex::CarregaLVW_GERAL(list, "select * from Docs where Nome = ?", {QStringLiteral("O'Neil")}, "", conn, true));
    EXPECT_EQ(allRows(list), (std::vector<QStringList>{C3}));
    EXPECT_TRUE(ReportListView::isChecked(list.listItem(1)));
    EXPECT_TRUE(load("select * from Docs where Ordem = 1", "x"));
    EXPECT_FALSE(ReportListView::isChecked(list.listItem(2)));
}

TEST_F(ListLoad, EachFailureLeavesRowsAndSelection) {
    // Row 6 holds text in the numeric amount column, so reading its amount fails partway through
    // the query's rows.
    db.exec("insert into Docs values (6, 'F6', 'Falha', '2008-01-05', 'abc')");
    load("select * from Docs where Ordem <= 2 order by Ordem", "");
    list.setSelectedItem(list.listItem(2));
    const auto before = allRows(list);
    ReportListView noField;
    // A list whose second column's tag names a field the query lacks, used further down.
    Gerex::Cria_lvwLISTA(noField, QStringLiteral("Código,1000,E,,Codigo/Falta,1000,E,,NaoHa/"));
    struct Case {
        const char *what;
        QString sql;
        QString mode;
    } cases[] = {
        {"refused query", "select * from NaoExiste", ""},
        {"amount that does not read", "select * from Docs order by Ordem", ""},
        {"amount that does not read, appending", "select * from Docs order by Ordem", "N"},
        {"blank query", "   ", ""},
    };
    // Each failure returns false and leaves rows, selection and cursor as before, even in mode N,
    // where rows 1 to 5 come before the failing row 6, so rows read before a failure are not kept.
    for (const Case &c : cases) {
        EXPECT_FALSE(load(c.sql, c.mode)) << c.what;
        EXPECT_EQ(allRows(list), before) << c.what;
        EXPECT_EQ(list.rowOf(list.selectedItem()), 2) << c.what;
        EXPECT_FALSE(ui::WaitCursor::isShown()) << c.what;
    }
    noField.addListItem("fica");
    // A tag naming no field of the query fails without clearing the planted row, though the empty
    // mode would otherwise clear it.
    EXPECT_FALSE(Gerex::CarregaLVW_GERAL(noField, "select * from Docs", "", conn));
    EXPECT_EQ(noField.itemCount(), 1);

    list.setSelectedItem(nullptr);
    // Mode A with nothing selected has no row to rewrite and fails without change.
    EXPECT_FALSE(load("select * from Docs where Ordem = 1", "A"));
    EXPECT_EQ(allRows(list), before);
}

// A list with no columns still gets one row per record, each with empty text.
TEST_F(ListLoad, AListWithoutColumnsGetsEmptyRows) {
    ReportListView bare;
    EXPECT_TRUE(Gerex::CarregaLVW_GERAL(bare, "select * from Docs", "", conn));
    ASSERT_EQ(bare.itemCount(), 5);
    EXPECT_EQ(ReportListView::cellText(bare.listItem(1), 0), "");
}

// Sort key 6 is the hidden VALOR_Valor column; sorting its text puts B2's empty key first, then
// D4's negative key, then C3, E5 and A1 by amount, and the list stays marked as sorted after the
// load.
TEST_F(ListLoad, ASortedListEndsSortedByItsHiddenKey) {
    list.setSortKey(6);
    list.setSorted(true);
    EXPECT_TRUE(load("select * from Docs order by Ordem", ""));
    EXPECT_EQ(allRows(list), (std::vector<QStringList>{B2, D4, C3, E5, A1}));
    EXPECT_TRUE(list.sorted());
}

// Database values become text with no locale. Under pt_PT a double still uses a point and no
// grouping, and dates and date-times use ISO order with a space before the time. Strings pass
// through untouched, and both an invalid variant and a double variant holding no value give empty
// text.
TEST(ListValueText, NoLocaleInDatabaseValues) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("pt_PT")));
    struct Case {
        QVariant value;
        const char *text;
    } cases[] = {
        {QVariant(1234.5), "1234.5"},
        {QVariant(-0.25), "-0.25"},
        {QVariant(qlonglong(12)), "12"},
        {QVariant(QDate(2007, 12, 31)), "2007-12-31"},
        {QVariant(QDateTime(QDate(2007, 12, 31), QTime(8, 5, 9))), "2007-12-31 08:05:09"},
        {QVariant(QStringLiteral("1.234,5")), "1.234,5"},
        {QVariant(), ""},
        {QVariant(QMetaType(QMetaType::Double)), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lists::valueText(c.value), QLatin1String(c.text)) << c.text;
    // Restores the default locale so the pt_PT setting cannot reach later tests.
    QLocale::setDefault(previous);
}

// The list's object name prefixes each stored key, such as lvwDocs_2 for column 2, and the
// frmTeste section is deleted first so no width stored by an earlier test is read back.
class ColumnWidths : public ::testing::Test {
protected:
    void SetUp() override {
        list.setObjectName(QStringLiteral("lvwDocs"));
        Gerex::Cria_lvwLISTA(list, QStringLiteral("A,1000/B,2000/C,3000/"));
        ui::deleteSetting(ui::appName(), QStringLiteral("frmTeste"));
    }
    std::vector<double> widths() const {
        return {list.columnWidthTwips(1), list.columnWidthTwips(2), list.columnWidthTwips(3)};
    }
    test::UnscriptedDialogs unscripted;
    ReportListView list;
};

// Under pt_PT the width is still stored with a point, "1234.5", and whole widths without decimals,
// "3000"; after every width is set to 500, reading restores all three columns, which shows column
// 1 was stored too.
TEST_F(ColumnWidths, RoundTripWithPointDecimals) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("pt_PT")));
    list.setColumnWidthTwips(2, 1234.5);
    Gerex::LVW_Lista_SaveSettings(list, QStringLiteral("frmTeste"));
    EXPECT_EQ(ui::getSetting(QStringLiteral("frmTeste"), QStringLiteral("lvwDocs_2"), QString()), "1234.5");
    EXPECT_EQ(ui::getSetting(QStringLiteral("frmTeste"), QStringLiteral("lvwDocs_3"), QString()), "3000");
    for (int h = 1; h <= 3; ++h)
        list.setColumnWidthTwips(h, 500);
    Gerex::LVW_Lista_GetSettings(list, QStringLiteral("frmTeste"));
    EXPECT_EQ(widths(), (std::vector<double>{1000, 1234.5, 3000}));
    QLocale::setDefault(previous);
}

TEST_F(ColumnWidths, OnlyStoredColumnsChange) {
    // A stored width is read from its leading number, so "777.5 twips" gives 777.5; -5 is refused
    // so column 3 keeps 3000, and column 1, with no entry, keeps 1000.
    ui::saveSetting(QStringLiteral("frmTeste"), QStringLiteral("lvwDocs_2"), QStringLiteral("777.5 twips"));
    ui::saveSetting(QStringLiteral("frmTeste"), QStringLiteral("lvwDocs_3"), QStringLiteral("-5"));
    Gerex::LVW_Lista_GetSettings(list, QStringLiteral("frmTeste"));
    EXPECT_EQ(widths(), (std::vector<double>{1000, 777.5, 3000})) << "a width the list refuses is skipped";
}

// With an empty object name the key would be just "_1"; Save adds no key beside the planted one
// and Get does not read it, so all widths stay as built.
TEST_F(ColumnWidths, AnUnnamedListStoresAndReadsNothing) {
    ui::saveSetting(QStringLiteral("frmTeste"), QStringLiteral("_1"), QStringLiteral("10"));
    list.setObjectName(QString());
    Gerex::LVW_Lista_SaveSettings(list, QStringLiteral("frmTeste"));
    EXPECT_EQ(ui::settingKeys(ui::appName(), QStringLiteral("frmTeste")), QStringList{"_1"});
    Gerex::LVW_Lista_GetSettings(list, QStringLiteral("frmTeste"));
    EXPECT_EQ(widths(), (std::vector<double>{1000, 2000, 3000}));
}

// Called with true and with false while all three global flags hold that same value, the function
// resets each flag to false and leaves the checked row checked.
TEST(ListModeFlags, InverteCheckClearsTheThreeFlagsOnly) {
    ReportListView list;
    list.setCheckboxes(true);
    QTreeWidgetItem *item = list.addListItem("a");
    list.setChecked(item, true);
    for (bool value : {true, false}) {
        MainMod::blnLVW_InverterCheck = MainMod::blnLVW_MarcarTodos = MainMod::blnLVW_DesmarcarTodos = value;
        Gerex::LVW_LISTA_Inverte_Check(list, value);
        EXPECT_FALSE(MainMod::blnLVW_InverterCheck);
        EXPECT_FALSE(MainMod::blnLVW_MarcarTodos);
        EXPECT_FALSE(MainMod::blnLVW_DesmarcarTodos);
    }
    EXPECT_TRUE(ReportListView::isChecked(item));
}

} // namespace
