// Next order number, copying, moving, merging and filtering list rows.

#include "common/lists/listrows.h"
#include "common/lists/reportlist.h"
#include "common/text/numbers.h"
#include "common/text/strings.h"
#include "errornumber.h"
#include "platform/error.h"
#include "platform/ui/listview.h"
#include "platform/ui/waitcursor.h"
#include "support/dbfixture.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace zp;
using test::errorNumber;
using ui::ReportListView;

namespace {

using Rows = std::vector<QStringList>;

// A list with one column per text of the first row, holding the rows.
void fill(ReportListView &list, const Rows &rows, int columns) {
    // Each column adds an entry "C<n>,1000/" to the spec Cria_lvwLISTA reads, so two columns give
    // "C1,1000/C2,1000/".
    QString spec;
    for (int c = 1; c <= columns; ++c)
        spec += QStringLiteral("C%1,1000/").arg(c);
    Gerex::Cria_lvwLISTA(list, spec);
    for (const QStringList &row : rows) {
        // The first text becomes the item itself and the rest fill sub-items 1 onward. value(0)
        // gives an empty text for an empty row instead of reading past the list's end.
        QTreeWidgetItem *item = list.addListItem(row.value(0));
        for (int cell = 1; cell < row.size(); ++cell)
            list.setCellText(item, cell, row[cell]);
    }
}

// Reads rows 1 to itemCount, since rows count from 1, and the first cells cells of each, so a list
// can be compared to a plain Rows value. Cells never set read as empty, as the copy test expects.
Rows contents(const ReportListView &list, int cells) {
    Rows out;
    for (int row = 1; row <= list.itemCount(); ++row) {
        QStringList texts;
        for (int cell = 0; cell < cells; ++cell)
            texts << ReportListView::cellText(list.listItem(row), cell);
        out.push_back(texts);
    }
    return out;
}

class ListRows : public ::testing::Test {
protected:
    test::UnscriptedDialogs unscripted;
};

TEST_F(ListRows, NextOrderNumber) {
    struct Case {
        const char *what;
        QStringList numbers;
        int next;
    } cases[] = {
        {"empty list", {}, 1},
        {"3, 10 and 7", {"3", "10", "7"}, 11},
        {"only negatives and texts", {"-4", "abc", ""}, 1},
        {"leading number of a text", {"12 caixas", "9"}, 13},
        {"a half goes to the even neighbour", {"2.5"}, 4},
        {"and down to it", {"3.5"}, 4},
        {"the largest allowed", {"32766"}, 32767},
    };
    for (const Case &c : cases) {
        ReportListView list;
        // Each case gets a fresh two-column list, with its numbers in sub-item 1 behind a
        // placeholder first cell.
        Rows rows;
        for (const QString &n : c.numbers)
            rows.push_back({"x", n});
        fill(list, rows, 2);
        EXPECT_EQ(Gerex::Proxima_Ordem_EDI_int(list, 1), c.next) << c.what;
    }
    // 32767 + 1 is past the largest result the cases allow, so the call fails with Overflow
    // instead of returning.
    ReportListView list;
    fill(list, {{"x", "32767"}}, 2);
    EXPECT_EQ(errorNumber([&] { Gerex::Proxima_Ordem_EDI_int(list, 1); }), errors::Overflow);
    // The list has sub-items 0 and 1 only. Both 2 and 0 are refused, so the item text itself is
    // not a valid source here.
    EXPECT_EQ(errorNumber([&] { Gerex::Proxima_Ordem_EDI_int(list, 2); }), ui::listerrors::InvalidPropertyValue);
    EXPECT_EQ(errorNumber([&] { Gerex::Proxima_Ordem_EDI_int(list, 0); }), ui::listerrors::InvalidPropertyValue);
    ReportListView empty;
    fill(empty, {}, 1);
    // With no rows nothing reads sub-item 5, so it is never checked and the answer is still 1.
    EXPECT_EQ(Gerex::Proxima_Ordem_EDI_int(empty, 5), 1) << "no row reads the sub-item";
}

TEST_F(ListRows, CopyToAnotherList) {
    ReportListView source, target;
    Gerex::Cria_lvwLISTA(source, QStringLiteral("Nome,1500,E,NOME,Nome/Valor,900,D/Outro,0,C/"));
    source.setCheckboxes(true);
    QTreeWidgetItem *a = source.addListItem("a");
    source.setCellText(a, 1, "1.00");
    source.setCellText(a, 2, "x");
    source.setChecked(a, true);
    QTreeWidgetItem *b = source.addListItem("b");
    source.setCellText(b, 1, "2.00");
    Gerex::Cria_lvwLISTA(target, QStringLiteral("Antes,700/"));
    target.setCheckboxes(true);
    target.addListItem("antes");

    // With false only the source's three column headers are appended. Two such calls give 1 + 3 +
    // 3 = 7 columns, and the target keeps its single row.
    Gerex::LVW_Copiar_para_Outro(&source, target, false);
    Gerex::LVW_Copiar_para_Outro(&source, target, false);
    EXPECT_EQ(target.columnHeaderCount(), 7) << "the columns twice";
    EXPECT_EQ(target.itemCount(), 1);

    // The default form copies rows as well, and three more columns bring the count to 10, the new
    // ones being 8 to 10.
    Gerex::LVW_Copiar_para_Outro(&source, target);
    ASSERT_EQ(target.columnHeaderCount(), 10);
    // Caption, width and alignment carry over, but key and tag are left empty even where the
    // source column has them.
    for (int h = 1; h <= 3; ++h) {
        EXPECT_EQ(target.columnCaption(7 + h), source.columnCaption(h));
        EXPECT_EQ(target.columnWidthTwips(7 + h), source.columnWidthTwips(h));
        EXPECT_EQ(target.columnAlignment(7 + h), source.columnAlignment(h));
        EXPECT_EQ(target.columnKey(7 + h), "");
        EXPECT_EQ(target.columnTag(7 + h), "");
    }
    // Copied rows come after the existing one, and each text stays at its source sub-item number
    // rather than moving past the target's earlier columns. The check state comes along with the
    // rows.
    EXPECT_EQ(contents(target, 3), (Rows{{"antes", "", ""}, {"a", "1.00", "x"}, {"b", "2.00", ""}}))
        << "copied cells keep their sub-item numbers";
    EXPECT_TRUE(ReportListView::isChecked(target.listItem(2)));
    EXPECT_FALSE(ReportListView::isChecked(target.listItem(3)));

    // A null source changes nothing, not even the columns.
    Gerex::LVW_Copiar_para_Outro(nullptr, target);
    EXPECT_EQ(target.columnHeaderCount(), 10);
    // A list copied into itself gains its two starting rows once and does not go on to copy the
    // rows it has just added.
    Gerex::LVW_Copiar_para_Outro(&source, source);
    EXPECT_EQ(contents(source, 3), (Rows{{"a", "1.00", "x"}, {"b", "2.00", ""}, {"a", "1.00", "x"}, {"b", "2.00", ""}}))
        << "a list copied into itself doubles once";
}

// LVW_PassaRegisto_Cima_Baixo swaps the selected row's sub-item texts with the row above (up) or
// below (down), and the selection follows. Item texts, the check on row 2 and its red cell stay in
// place. With both flags, the up move runs first and the down move then brings the row back. When
// the up move is impossible, the down move is skipped.
TEST_F(ListRows, MoveUpAndDown) {
    const Rows start = {{"1", "A", "x"}, {"2", "B", "y"}, {"3", "C", "z"}};
    struct Case {
        const char *what;
        int selected;
        bool up, down;
        Rows rows;
        int selectedAfter;
    } cases[] = {
        {"up from row 2", 2, true, false, {{"1", "B", "y"}, {"2", "A", "x"}, {"3", "C", "z"}}, 1},
        {"down from row 2", 2, false, true, {{"1", "A", "x"}, {"2", "C", "z"}, {"3", "B", "y"}}, 3},
        {"up from the first row", 1, true, false, start, 1},
        {"down from the last row", 3, false, true, start, 3},
        {"both: up and back down", 2, true, true, start, 2},
        {"both from the first row: the down move is not tried", 1, true, true, start, 1},
        {"no row selected", 0, true, true, start, 0},
    };
    for (const Case &c : cases) {
        ReportListView list;
        // The check and the colour are set before the move so the test can see that they do not
        // travel with the texts.
        fill(list, start, 3);
        list.setCheckboxes(true);
        list.setChecked(list.listItem(2), true);
        ReportListView::setCellForeColor(list.listItem(2), 1, Qt::red);
        list.setSelectedItem(list.listItem(c.selected));
        Gerex::LVW_PassaRegisto_Cima_Baixo(list, c.up, c.down);
        EXPECT_EQ(contents(list, 3), c.rows) << c.what;
        EXPECT_EQ(list.rowOf(list.selectedItem()), c.selectedAfter) << c.what;
        EXPECT_TRUE(ReportListView::isChecked(list.listItem(2))) << c.what;
        EXPECT_EQ(ReportListView::cellForeColor(list.listItem(2), 1), QColor(Qt::red)) << c.what;
    }
}

// LVW_AcumularColuna(list, col) joins rows whose other cells are all equal, summing their col
// cells with three decimals. A row with no partner keeps its text, so "1" stays "1". Thousands
// separators are read: 1 + 2 + 1,000.25 gives "1,003.250". Equal rows need not be next to each
// other, and the result comes out sorted by the first column.
TEST_F(ListRows, MergeCases) {
    struct Case {
        const char *what;
        Rows rows;
        Rows merged;
    } cases[] = {
        {"two equal rows", {{"A", "x", "1.000"}, {"A", "x", "2.500"}}, {{"A", "x", "3.500"}}},
        {"rows that differ", {{"A", "x", "1.000"}, {"A", "y", "2.000"}}, {{"A", "x", "1.000"}, {"A", "y", "2.000"}}},
        {"three equal rows", {{"A", "x", "1"}, {"A", "x", "2"}, {"A", "x", "1,000.25"}}, {{"A", "x", "1,003.250"}}},
        {"one row", {{"A", "x", "1"}}, {{"A", "x", "1"}}},
        {"equal rows apart",
         {{"B", "x", "1"}, {"A", "y", "2"}, {"B", "x", "3"}},
         {{"A", "y", "2"}, {"B", "x", "4.000"}}},
    };
    for (const Case &c : cases) {
        ReportListView list;
        fill(list, c.rows, 3);
        Gerex::LVW_AcumularColuna(list, 2);
        EXPECT_EQ(contents(list, 3), c.merged) << c.what;
        // Afterwards sorting is left on, by column 0, and the wait cursor is gone.
        EXPECT_TRUE(list.sorted()) << c.what;
        EXPECT_EQ(list.sortKey(), 0) << c.what;
        EXPECT_FALSE(ui::WaitCursor::isShown()) << c.what;
    }
}

// The literal procedure: sorted by each column in turn, then from the top
// the first row equal to its next merges with it, again and again.
Rows literalMerge(Rows rows, int columns, int added) {
    // before(cell) is a case-insensitive less-than on one cell. stable_sort keeps the order from
    // earlier passes among ties.
    const auto before = [](int cell) {
        return [cell](const QStringList &a, const QStringList &b) {
            return a[cell].compare(b[cell], Qt::CaseInsensitive) < 0;
        };
    };
    // Equality is case-sensitive and ignores only the added cell.
    const auto equal = [&](const QStringList &a, const QStringList &b) {
        for (int cell = 0; cell < columns; ++cell)
            if (cell != added && a[cell] != b[cell])
                return false;
        return true;
    };
    // The sort ignores case while equality does not. So rows equal in every cell can sit apart
    // after one pass ("a", "A", "a") and only meet after a later pass sorts by another column.
    for (int cell = 0; cell < columns; ++cell) {
        std::stable_sort(rows.begin(), rows.end(), before(cell));
        for (;;) {
            // One row left means nothing can merge. An empty list leaves the loop below through
            // the size check instead.
            if (rows.size() == 1)
                break;
            std::size_t i = 0;
            // Finds the first adjacent equal pair from the top; i + 1 reaching the size means
            // there is none.
            while (i + 1 < rows.size() && !equal(rows[i], rows[i + 1]))
                ++i;
            if (i + 1 >= rows.size())
                break;
            // Both amounts are read with the "," and "." arguments, summed as Currency, then
            // formatted with three decimals and trimmed. This matches the list's "1,003.250" form.
            const Currency sum = MainMod::Texto_Para_Valor_cur(rows[i][added], ",", ".") +
                                 MainMod::Texto_Para_Valor_cur(rows[i + 1][added], ",", ".");
            rows[i][added] = text::trimBlanks(Tessun::FDNum(sum, 3));
            // The second row of the pair goes, so the merged row keeps the first row's place.
            rows.erase(rows.begin() + qsizetype(i) + 1);
        }
    }
    return rows;
}

TEST_F(ListRows, MergeOfGeneratedRowsEqualsTheLiteralProcedure) {
    // Seed 15 gives the same 400 rows on every run. Apart from the amount, a row has at most 4 × 2
    // × 2 = 16 distinct texts, so far fewer than 200 rows survive.
    std::mt19937 random(15);
    const QStringList names = {"a", "b", "A", "c"}, kinds = {"x", "y"},
                      amounts = {"1", "2.5", "1,000.125", "-3", "0.0005"};
    Rows rows;
    for (int i = 0; i < 400; ++i)
        rows.push_back({names[random() % names.size()], kinds[random() % kinds.size()],
                        amounts[random() % amounts.size()], kinds[random() % kinds.size()]});
    ReportListView list;
    fill(list, rows, 4);
    // The list starts sorted by column 3. The merge must end sorted by that column again, so the
    // expected rows are sorted the same way both before and after the literal procedure.
    list.setSortKey(3);
    list.setSortOrder(0);
    Gerex::LVW_AcumularColuna(list, 2);
    Rows sortedStart = rows;
    std::stable_sort(sortedStart.begin(), sortedStart.end(), [](const QStringList &a, const QStringList &b) {
        return a[3].compare(b[3], Qt::CaseInsensitive) < 0;
    });
    Rows expected = literalMerge(sortedStart, 4, 2);
    std::stable_sort(expected.begin(), expected.end(), [](const QStringList &a, const QStringList &b) {
        return a[3].compare(b[3], Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(contents(list, 4), expected);
    EXPECT_LT(expected.size(), rows.size() / 2) << "rows merged";
    EXPECT_EQ(list.sortKey(), 3) << "its sort column again";
    EXPECT_TRUE(list.sorted());
}

TEST_F(ListRows, MergeFailures) {
    ReportListView list;
    fill(list, {{"A", "x", "1"}, {"A", "x", "2"}}, 3);
    list.setSortKey(1);
    // Cells are 0 to 2, so 3 is out of range, and 0 is refused as the added column too. Neither
    // failing call removes a row.
    EXPECT_EQ(errorNumber([&] { Gerex::LVW_AcumularColuna(list, 3); }), ui::listerrors::InvalidPropertyValue);
    EXPECT_EQ(errorNumber([&] { Gerex::LVW_AcumularColuna(list, 0); }), ui::listerrors::InvalidPropertyValue);
    EXPECT_EQ(list.itemCount(), 2);

    ReportListView big;
    // 900 trillion twice gives 1.8e15, past the largest Currency (922337203685477.5807 in the
    // sort-key tests), so the sum overflows.
    fill(big, {{"A", "x", "900,000,000,000,000"}, {"A", "x", "900,000,000,000,000"}, {"B", "y", "1"}}, 3);
    big.setSortKey(1);
    // Selecting row 3 lets the test check afterwards that the failure kept the rows, the sort key,
    // the sorting state and the selection.
    big.setSelectedItem(big.listItem(3));
    EXPECT_EQ(errorNumber([&] { Gerex::LVW_AcumularColuna(big, 2); }), errors::Overflow);
    EXPECT_EQ(big.itemCount(), 3) << "no row lost";
    EXPECT_EQ(big.sortKey(), 1);
    EXPECT_FALSE(big.sorted()) << "sorting as it was";
    EXPECT_EQ(ReportListView::cellText(big.selectedItem(), 0), "B");
    EXPECT_FALSE(ui::WaitCursor::isShown());
}

TEST_F(ListRows, MergeStopsWhenTheListIsDeletedMidPass) {
    auto *window = new QWidget;
    auto *list = new ReportListView(window);
    fill(*list, {{"A", "x", "1"}, {"A", "x", "2"}}, 3);
    QPointer<ReportListView> watch = list;
    // The timer can only fire while the merge lets queued events run. The list belongs to the
    // window, so deleting the window deletes the list, which the QPointer shows. The call must
    // return without the list and leave no wait cursor behind.
    QTimer::singleShot(0, window, [window] { delete window; });
    Gerex::LVW_AcumularColuna(*list, 2);
    EXPECT_TRUE(watch.isNull());
    EXPECT_FALSE(ui::WaitCursor::isShown());
}

class ListCondition : public test::DbFixture {
protected:
    void SetUp() override {
        // Table T and the one-column list hold the same four names, two of them with single
        // quotes, so a generated condition can be run against real rows.
        db.run({QStringLiteral("create table T (Nome text)")});
        for (const char *name : {"a", "x') or 1=1 --", "O'Neil", "b"})
            db.exec(QStringLiteral("insert into T values (?)"), {QString::fromUtf8(name)});
        fill(list, {{"a"}, {"x') or 1=1 --"}, {"O'Neil"}, {"b"}}, 1);
        list.setCheckboxes(true);
    }
    // Runs sql with values bound in order and returns the first column of each result row as text.
    QStringList names(const QString &sql, const QVariantList &values = {}) {
        db::Connection conn = db.open();
        db::Reader reader = conn.query(sql, values);
        QStringList out;
        while (reader.next())
            out << reader.value(0).toString();
        return out;
    }
    ReportListView list;
};

TEST_F(ListCondition, BothFormsSelectOnlyTheCheckedRows) {
    QVariantList values;
    // With nothing checked, both forms return an empty text and add no value.
    EXPECT_EQ(Gerex::lvw_Gerar_SQL_str(list, "Nome"), "");
    EXPECT_EQ(Gerex::lvw_Gerar_SQL_str(list, "Nome", values), "");
    EXPECT_TRUE(values.isEmpty());

    list.setChecked(list.listItem(2), true);
    list.setChecked(list.listItem(3), true);
    // The text form writes each checked row as field='text' with every single quote doubled,
    // joined by "or" inside " And ( ... ) ". The query then returns exactly the two checked names.
    const QString text = Gerex::lvw_Gerar_SQL_str(list, "t.Nome");
    EXPECT_EQ(text, " And (t.Nome='x'') or 1=1 --' or t.Nome='O''Neil') ");
    EXPECT_EQ(names("select Nome from T t where 1=1" + text + "order by Nome"),
              (QStringList{"O'Neil", "x') or 1=1 --"}));

    // The bound form writes ? placeholders and appends the texts after any values already present.
    // The caller binds them in that combined order, which is why "antes" is taken off before
    // running.
    values = {QStringLiteral("antes")};
    const QString bound = Gerex::lvw_Gerar_SQL_str(list, "Nome", values);
    EXPECT_EQ(bound, " And (Nome=? or Nome=?) ");
    EXPECT_EQ(values, (QVariantList{"antes", "x') or 1=1 --", "O'Neil"}));
    values.removeFirst();
    EXPECT_EQ(names("select Nome from T where 1=1" + bound + "order by Nome", values),
              (QStringList{"O'Neil", "x') or 1=1 --"}));
}

TEST_F(ListCondition, BadFieldsAndTooManyValuesAreRefused) {
    list.setChecked(list.listItem(1), true);
    // Only a plain name or one qualified name, as "t.Nome" was, is accepted. Spaces, punctuation,
    // a leading digit or dot, three parts and an empty field are refused in both forms.
    for (const char *field : {"Nome; drop table T", "a.b.c", "", "1Nome", "Nome)", ".Nome", "Nome "}) {
        QVariantList values;
        EXPECT_EQ(errorNumber([&] { Gerex::lvw_Gerar_SQL_str(list, field); }), errors::InvalidProcedureCall) << field;
        EXPECT_EQ(errorNumber([&] { Gerex::lvw_Gerar_SQL_str(list, field, values); }), errors::InvalidProcedureCall)
            << field;
    }
    QVariantList values;
    // MaxBoundValues - 1 values leave room for exactly one checked row. The second call would pass
    // the limit, so it fails with Overflow and leaves values untouched.
    for (int i = 0; i < Gerex::MaxBoundValues - 1; ++i)
        values.push_back(i);
    EXPECT_EQ(Gerex::lvw_Gerar_SQL_str(list, "Nome", values), " And (Nome=?) ");
    EXPECT_EQ(values.size(), Gerex::MaxBoundValues);
    EXPECT_EQ(errorNumber([&] { Gerex::lvw_Gerar_SQL_str(list, "Nome", values); }), errors::Overflow);
    EXPECT_EQ(values.size(), Gerex::MaxBoundValues) << "values unchanged";
}

} // namespace
