// Report-list set-up from a column list, and row colouring.

#include "common/lists/reportlist.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/listview.h"
#include "platform/ui/waitcursor.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zp;
using ui::ReportListView;

namespace {

// Snapshot of one header for whole-value comparison; alignment reads 0 for left, 1 for right and 2
// for centred.
struct Column {
    QString caption;
    double width;
    int alignment;
    QString key;
    QString tag;
    bool operator==(const Column &) const = default;
};

// Lets gtest print a column's fields in failure messages.
std::ostream &operator<<(std::ostream &os, const Column &c) {
    return os << "{" << c.caption.toStdString() << ", " << c.width << ", " << c.alignment << ", " << c.key.toStdString()
              << ", " << c.tag.toStdString() << "}";
}

// Headers are numbered from 1, so this reads all columnHeaderCount columns in order, hidden ones
// included.
std::vector<Column> columnsOf(const ReportListView &list) {
    std::vector<Column> out;
    for (int h = 1; h <= list.columnHeaderCount(); ++h)
        out.push_back({list.columnCaption(h), list.columnWidthTwips(h), list.columnAlignment(h), list.columnKey(h),
                       list.columnTag(h)});
    return out;
}

// A column list is entries split on "/", each split on "," into caption, width in twips, alignment
// letter, key kind and tag. Worked case: "Data,1200,d,data,DataEnvio" gives alignment 1 and key
// "data_Data" (kind as written, underscore, caption). Because the kind is DATA in any case, it
// also adds a hidden width-0 column "DATA_Data" keyed "DATA_Data_Especial_Order" with the same
// tag, placed after every visible column.
TEST(CriaLvwLista, ColumnListCases) {
    // An empty list still makes one empty column. Only the last alignment letter counts, and an
    // unknown or blank letter leaves 0. Tags lose blanks but not tabs. A kind with a leading blank
    // or another name such as CODIGO builds a key but no hidden column. "15 00.5x" reads as
    // 1500.5, and fields after the fifth are ignored.
    struct Case {
        const char *what;
        QString columnList;
        std::vector<Column> columns;
    } cases[] = {
        {"closing slash", QStringLiteral("Relatório,8200/"), {{"Relatório", 8200, 0, "", ""}}},
        {"no closing slash", QStringLiteral("Relatório,8200"), {{"Relatório", 8200, 0, "", ""}}},
        {"empty column list", QString(), {{"", 0, 0, "", ""}}},
        {"date column and its hidden sort column",
         QStringLiteral("Código,1500/Data,1200,d,data,DataEnvio/"),
         {{"Código", 1500, 0, "", ""},
          {"Data", 1200, 1, "data_Data", "DataEnvio"},
          {"DATA_Data", 0, 0, "DATA_Data_Especial_Order", "DataEnvio"}}},
        {"hidden sort columns in column order, tags trimmed",
         QStringLiteral("Valor,1000,D,VALOR, Montante /Data,900,C,DATA"),
         {{"Valor", 1000, 1, "VALOR_Valor", "Montante"},
          {"Data", 900, 2, "DATA_Data", ""},
          {"VALOR_Valor", 0, 0, "VALOR_Valor_Especial_Order", "Montante"},
          {"DATA_Data", 0, 0, "DATA_Data_Especial_Order", ""}}},
        {"only the last alignment letter counts; unknown letter is left",
         QStringLiteral("A,10,ED/B,10,x/C,10, /D,10,c"),
         {{"A", 10, 1, "", ""}, {"B", 10, 0, "", ""}, {"C", 10, 0, "", ""}, {"D", 10, 2, "", ""}}},
        {"tabs are not blanks: kept in keys and tags",
         QStringLiteral("Data,100,E,\tDATA,\tT\t/Nome,100,E,\t"),
         {{"Data", 100, 0, "\tDATA_Data", "\tT\t"}, {"Nome", 100, 0, "\t_Nome", ""}}},
        {"key with a leading blank makes no hidden column",
         QStringLiteral("Data,100,E, DATA"),
         {{"Data", 100, 0, " DATA_Data", ""}}},
        {"other keys, widths read as numbers, fields past the fifth dropped",
         QStringLiteral("Código, 15 00.5x,E,CODIGO,Codigo,extra,more/Nome,,/"),
         {{"Código", 1500.5, 0, "CODIGO_Código", "Codigo"}, {"Nome", 0, 0, "", ""}}},
        {"the program's own lists",
         QStringLiteral("Código BVX,1500/Nome da Entidade,4000/Contribuinte,1700/"),
         {{"Código BVX", 1500, 0, "", ""}, {"Nome da Entidade", 4000, 0, "", ""}, {"Contribuinte", 1700, 0, "", ""}}},
    };
    // One script answers every case; no case may raise a box.
    ui::DialogScript script;
    for (const Case &c : cases) {
        ReportListView list;
        Gerex::Cria_lvwLISTA(list, c.columnList);
        EXPECT_EQ(columnsOf(list), c.columns) << c.what;
    }
    EXPECT_EQ(script.shown().size(), 0u);
}

// Rebuilding an existing list drops its rows and columns, switches label editing off, keeps the
// selection visible, selects whole rows and takes grid lines from MainMod::blnLVW_Grelha at each
// call.
TEST(CriaLvwLista, StartsFromAnEmptyListInReportSettings) {
    ui::DialogScript script;
    ReportListView list;
    list.setLabelEdit(true);
    list.addColumnHeader(QStringLiteral("old"), 100);
    list.addListItem(QStringLiteral("row"));
    MainMod::blnLVW_Grelha = true;
    Gerex::Cria_lvwLISTA(list, QStringLiteral("Relatório,8200/"));
    EXPECT_TRUE(list.gridLines());
    MainMod::blnLVW_Grelha = false;
    Gerex::Cria_lvwLISTA(list, QStringLiteral("Relatório,8200/"));
    EXPECT_FALSE(list.gridLines());
    EXPECT_EQ(list.itemCount(), 0);
    ASSERT_EQ(list.columnHeaderCount(), 1);
    EXPECT_FALSE(list.labelEdit());
    EXPECT_FALSE(list.hideSelection());
    EXPECT_TRUE(list.fullRowSelect());
    EXPECT_FALSE(ui::WaitCursor::isShown());

    // Nothing of the earlier columns survives in the new ones.
    Gerex::Cria_lvwLISTA(list, QStringLiteral("Data,1200,D,DATA, Envio /Valor,900,C,VALOR,Montante/"));
    // Two visible columns plus their DATA and VALOR hidden sort columns.
    ASSERT_EQ(list.columnHeaderCount(), 4);
    Gerex::Cria_lvwLISTA(list, QStringLiteral("Nome,3000/Outro,0/"));
    // Only the new columns remain, and the zero-width one is hidden as cell 1.
    EXPECT_EQ(columnsOf(list), (std::vector<Column>{{"Nome", 3000, 0, "", ""}, {"Outro", 0, 0, "", ""}}));
    EXPECT_FALSE(list.isColumnHidden(0));
    EXPECT_TRUE(list.isColumnHidden(1));
    EXPECT_EQ(list.headerItem()->textAlignment(0) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_TRUE(script.shown().empty());
}

// A failure stops the build, shows one critical OK box under the application title and keeps the
// columns already added but never a hidden sort column; the grid flag is not applied, so grid
// lines stay off.
TEST(CriaLvwLista, FailuresStopWithAMessageAndKeepTheColumnsAdded) {
    // Forty-two columns alternating DATA and lower-case valor kinds, so each asks for a hidden
    // sort column.
    QString fortyTwo;
    for (int i = 1; i <= 42; ++i)
        fortyTwo += QStringLiteral("C%1,100,E,%2/").arg(i).arg(i % 2 ? "DATA" : "valor");
    // Forty-one DATA columns, which the end of the test builds without a box.
    QString fortyOne;
    for (int i = 1; i <= 41; ++i)
        fortyOne += QStringLiteral("C%1,100,E,DATA/").arg(i);
    struct Case {
        const char *what;
        QString columnList;
        int visible;         // columns left in the list
        const char *message; // nullptr: the error's own description (not the duplicate text)
    } cases[] = {
        {"duplicate key", QStringLiteral("Data,100,E,DATA/Data,100,E,DATA/"), 1, "Duplicação de Campos"},
        {"alignment digit 3 refused", QStringLiteral("A,100/B,100,3/C,100/"), 1, nullptr},
        {"negative width refused", QStringLiteral("A,-100/"), 0, nullptr},
        {"42nd hidden sort column", fortyTwo, 41, nullptr},
        {"column list over 32,767 characters", QString(32767, QLatin1Char('x')), 0, nullptr},
    };
    // From the cases: a second DATA_Data key stops after one column with "Duplicação de Campos";
    // alignment "3" stops at B after A; width -100 leaves nothing; forty-two sort-keyed columns
    // stop with 41 columns and no hidden one; a 32,767-character list leaves no column.
    for (const Case &c : cases) {
        ui::DialogScript script;
        ReportListView list;
        MainMod::blnLVW_Grelha = true;
        list.setGridLines(false);
        Gerex::Cria_lvwLISTA(list, c.columnList);
        MainMod::blnLVW_Grelha = false;
        EXPECT_EQ(list.columnHeaderCount(), c.visible) << c.what;
        for (int h = 1; h <= list.columnHeaderCount(); ++h)
            EXPECT_FALSE(list.columnKey(h).endsWith(QStringLiteral("_Especial_Order"))) << c.what;
        EXPECT_FALSE(list.gridLines()) << c.what << ": grid setting left as it was";
        ASSERT_EQ(script.shown().size(), 1u) << c.what;
        const ui::ShownBox &box = script.shown().front();
        EXPECT_EQ(box.style, ui::mb::OKOnly | ui::mb::Critical) << c.what;
        EXPECT_EQ(box.title, ui::applicationTitle()) << c.what;
        if (c.message)
            EXPECT_EQ(box.text, QString::fromUtf8(c.message)) << c.what;
        else
            EXPECT_FALSE(box.text.isEmpty() || box.text == QStringLiteral("Duplicação de Campos")) << c.what;
        EXPECT_FALSE(ui::WaitCursor::isShown()) << c.what;
    }
    ui::DialogScript script;
    ReportListView list;
    Gerex::Cria_lvwLISTA(list, fortyOne);
    // 41 visible columns and their 41 hidden ones, the last captioned DATA_C41.
    EXPECT_EQ(list.columnHeaderCount(), 82);
    EXPECT_EQ(list.columnCaption(82), QStringLiteral("DATA_C41"));
    EXPECT_EQ(script.shown().size(), 0u);
}

// Each test starts from four shown rows, r1 to r4, with cells 1 to 3 filled; colouring targets a
// whole row chosen by its 1-based position text.
class RowColour : public ::testing::Test {
protected:
    // Answers any box a test did not expect, so none can wait for a user.
    ui::DialogScript unexpected;
    // Fails the test if any box was shown at all.
    void TearDown() override { EXPECT_TRUE(unexpected.shown().empty()) << "a box no test expected"; }
    void SetUp() override {
        Gerex::Cria_lvwLISTA(list, QStringLiteral("A,1000/B,1000/C,1000/D,1000/"));
        for (int r = 1; r <= 4; ++r) {
            QTreeWidgetItem *item = list.addListItem(QStringLiteral("r%1").arg(r));
            for (int k = 1; k <= 3; ++k)
                list.setCellText(item, k, QStringLiteral("%1.%2").arg(r).arg(k));
        }
        // The list is shown so selection and painting run on a visible widget.
        list.show();
    }
    // A row is untouched when none of its four cells has a foreground colour or bold text; cells
    // never coloured report an invalid colour.
    bool untouched(int row) const {
        QTreeWidgetItem *item = list.listItem(row);
        for (int cell = 0; cell < 4; ++cell)
            if (ReportListView::cellForeColor(item, cell).isValid() || ReportListView::cellBold(item, cell))
                return false;
        return true;
    }
    ReportListView list;
};

// The position text is rounded half to even, so "2.5" names row 2 and "3.5" row 4, and a leading
// blank is allowed. Colour 255 gives pure red (255, 0, 0), every cell of the row turns red and
// bold, and the other rows stay as they were.
TEST_F(RowColour, ColoursEveryCellOfTheRowAndSelectsIt) {
    struct Case {
        const char *position;
        int row;
    } cases[] = {{"2", 2}, {"2.5", 2}, {"3.5", 4}, {" 1", 1}};
    for (const Case &c : cases) {
        // SetUp runs again per case to rebuild the columns; the rows are then refilled with plain
        // cells.
        SetUp();
        list.clearListItems();
        for (int r = 1; r <= 4; ++r) {
            QTreeWidgetItem *item = list.addListItem(QStringLiteral("r%1").arg(r));
            for (int k = 1; k <= 3; ++k)
                list.setCellText(item, k, QStringLiteral("x"));
        }
        Gerex::LVW_Lista_Cor_Registo(list, 255, QString::fromLatin1(c.position), true);
        QTreeWidgetItem *item = list.listItem(c.row);
        EXPECT_EQ(list.selectedItem(), item) << c.position;
        for (int cell = 0; cell < 4; ++cell) {
            EXPECT_EQ(ReportListView::cellForeColor(item, cell), QColor(255, 0, 0)) << c.position << " cell " << cell;
            EXPECT_TRUE(ReportListView::cellBold(item, cell)) << c.position << " cell " << cell;
        }
        for (int r = 1; r <= 4; ++r) {
            if (r != c.row) {
                EXPECT_TRUE(untouched(r)) << c.position << " row " << r;
            }
        }
    }
}

TEST_F(RowColour, PositionsThatNameNoRowChangeNothing) {
    list.setSelectedItem(list.listItem(3));
    // Zero, empty, past the end, non-numeric, negative and 4.6 (which rounds to 5, past four rows)
    // name no row: selection stays on row 3 and nothing is coloured.
    for (const char *position : {"0", "", "9", "abc", "-1", "4.6"}) {
        Gerex::LVW_Lista_Cor_Registo(list, 255, QString::fromLatin1(position), true);
        EXPECT_EQ(list.selectedItem(), list.listItem(3)) << position;
        for (int r = 1; r <= 4; ++r)
            EXPECT_TRUE(untouched(r)) << position;
    }
}

// Colouring each row right after adding it leaves the last row selected; colour 0 still sets black
// explicitly, false leaves text regular, and cells the row lacks are not created.
TEST_F(RowColour, ColouringEachRowAsAddedLeavesTheLastSelectedAndSkipsMissingCells) {
    list.clearListItems();
    for (int r = 1; r <= 3; ++r) {
        QTreeWidgetItem *item = list.addListItem(QStringLiteral("r%1").arg(r));
        list.setCellText(item, 1, QStringLiteral("only one sub-item"));
        Gerex::LVW_Lista_Cor_Registo(list, r == 2 ? 255 : 0, QString::number(r), false);
    }
    EXPECT_EQ(list.selectedItem(), list.listItem(3));
    EXPECT_EQ(ReportListView::cellForeColor(list.listItem(2), 1), QColor(Qt::red));
    EXPECT_EQ(ReportListView::cellForeColor(list.listItem(1), 0), QColor(Qt::black));
    EXPECT_FALSE(ReportListView::cellBold(list.listItem(1), 0));
    EXPECT_EQ(ReportListView::subItemCount(list.listItem(2)), 1) << "cells the row lacks stay absent";
}

// Covers events processed while the selection is painted: after a refill the row now at position 2
// is coloured, an emptied list stays empty, and a list deleted meanwhile must not be used
// afterwards.
TEST_F(RowColour, EventsRunWhileSelectingMayRefillOrRemoveTheList) {
    // The list is refilled by an event that runs while the selection is painted:
    // the row now at that position is coloured, and nothing freed is touched.
    QTimer::singleShot(0, &list, [this] {
        list.clearListItems();
        for (int r = 1; r <= 3; ++r)
            list.setCellText(list.addListItem(QStringLiteral("n%1").arg(r)), 1, QStringLiteral("x"));
    });
    Gerex::LVW_Lista_Cor_Registo(list, 255, QStringLiteral("2"), true);
    ASSERT_EQ(list.itemCount(), 3);
    EXPECT_EQ(ReportListView::cellForeColor(list.listItem(2), 0), QColor(Qt::red));
    EXPECT_EQ(ReportListView::cellForeColor(list.listItem(2), 1), QColor(Qt::red));
    EXPECT_TRUE(untouched(1));
    EXPECT_TRUE(untouched(3));

    // Emptied meanwhile: nothing to colour.
    QTimer::singleShot(0, &list, [this] { list.clearListItems(); });
    Gerex::LVW_Lista_Cor_Registo(list, 255, QStringLiteral("1"), true);
    EXPECT_EQ(list.itemCount(), 0);

    // The list's window closed meanwhile.
    auto *gone = new ReportListView;
    Gerex::Cria_lvwLISTA(*gone, QStringLiteral("A,1000/"));
    gone->addListItem(QStringLiteral("r1"));
    // Deletes the list from inside the colouring call; the test passes if the call returns without
    // using it.
    QTimer::singleShot(0, [gone] { delete gone; });
    Gerex::LVW_Lista_Cor_Registo(*gone, 255, QStringLiteral("1"), true);
}

// With 300 rows in a 150-pixel-high view scrolled to the top, selecting row 300 leaves it outside
// the viewport, so colouring never scrolls the list.
TEST_F(RowColour, SelectingDoesNotScroll) {
    for (int r = 5; r <= 300; ++r)
        list.addListItem(QString::number(r));
    list.resize(300, 150);
    list.scrollToTop();
    Gerex::LVW_Lista_Cor_Registo(list, 0, QStringLiteral("300"), false);
    EXPECT_EQ(list.selectedItem(), list.listItem(300));
    EXPECT_FALSE(list.viewport()->rect().intersects(list.visualItemRect(list.listItem(300))));
}

} // namespace
