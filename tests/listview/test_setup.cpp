// Set-up of the columns, formats and fields, the properties and the number
// formatter with the sort key it feeds.

#include "listviewfixture.h"

namespace zp::test {
namespace {

using ui::ReportListView;

class SetUp : public ::testing::Test {
protected:
    // Every dialog not caught by a DialogScript in a case falls to this member for the whole test.
    UnscriptedDialogs unscripted;
    ManagedList ml;
};

// Each bad call must raise exactly one box and leave both columns and the row from the first
// AssignColumns untouched. Four values are not whole caption, width and alignment triples, and
// alignment 1 or 2 on the first column is refused with its own message.
TEST_F(SetUp, WrongColumnsShowTheirMessageAndChangeNothing) {
    ml.manager.AssignColumns({"A", 1000, 0, "B", 1000, 1});
    ml.list.addListItem(QStringLiteral("row"));
    struct Case {
        const char *what;
        QVariantList args;
        QString text;
        int style;
        QString title;
    } cases[] = {
        {"four arguments",
         {"X", 10, 0, "Y"},
         QStringLiteral("Erro Na Definição das Colunas"),
         ui::mb::OKOnly,
         ui::applicationTitle()},
        {"first right-aligned",
         {"X", 10, 1},
         QStringLiteral("A Primeira Coluna do ListView Tem Que Ser Alinhada à Esquerda!"),
         ui::mb::Exclamation,
         QStringLiteral("Atenção:")},
        {"first centred",
         {"X", 10, 2, "Y", 10, 0},
         QStringLiteral("A Primeira Coluna do ListView Tem Que Ser Alinhada à Esquerda!"),
         ui::mb::Exclamation,
         QStringLiteral("Atenção:")},
    };
    for (const Case &c : cases) {
        ui::DialogScript script;
        ml.manager.AssignColumns(c.args);
        ASSERT_EQ(script.shown().size(), 1u) << c.what;
        EXPECT_EQ(script.shown().at(0).text, c.text) << c.what;
        EXPECT_EQ(script.shown().at(0).style, c.style) << c.what;
        EXPECT_EQ(script.shown().at(0).title, c.title) << c.what;
        EXPECT_EQ(ml.list.columnHeaderCount(), 2) << c.what;
        EXPECT_EQ(ml.list.itemCount(), 1) << c.what;
        EXPECT_EQ(ml.manager.columns().size(), 2) << c.what;
    }
}

// AssignColumns drops the five earlier headers and the row. Each new header is tagged with its own
// 0-based column index, and alignment 1 maps to ListRight.
TEST_F(SetUp, AssignColumnsStartsOverWithTaggedHeaders) {
    for (int i = 0; i < 5; ++i)
        ml.list.addColumnHeader(QStringLiteral("h%1").arg(i));
    ml.list.addListItem(QStringLiteral("a"));
    ml.manager.AssignColumns({"Nome", 3000, 0, "Valor", 1500, 1});
    EXPECT_EQ(ml.list.columnHeaderCount(), 2);
    EXPECT_EQ(ml.list.itemCount(), 0);
    ASSERT_EQ(ml.manager.columns().size(), 2);
    EXPECT_EQ(ml.list.columnTag(1), "0");
    EXPECT_EQ(ml.list.columnTag(2), "1");
    EXPECT_EQ(ml.manager.columns().at(1).Width, 1500);
    EXPECT_EQ(ml.manager.columns().at(1).Align, 1);
    EXPECT_EQ(ml.list.columnAlignment(2), ui::ListRight);
}

TEST_F(SetUp, FormatsAddSortKeysAfterTheVisibleColumns) {
    ml.manager.AssignColumns({"A", 1000, 0, "B", 1000, 0, "C", 1000, 0});
    // Values come in triples of type, decimals and list per visible column. Types 1 on A and 3 on
    // C add two keys after the three visible columns, named by the 1-based column position. A's
    // header tag then points at key 3, C's at key 4, and B keeps its own index 1.
    ml.manager.AssignFormats({1, 2, "", 0, 0, "", 3, 0, ""});
    const auto &cols = ml.manager.columns();
    ASSERT_EQ(cols.size(), 5);
    EXPECT_EQ(cols.at(3).Caption, "Valmor_ORD_1_A");
    EXPECT_EQ(cols.at(3).SourceIndex, 0);
    EXPECT_TRUE(cols.at(3).IsSortKey);
    EXPECT_EQ(cols.at(4).Caption, "Valmor_ORD_3_C");
    EXPECT_EQ(cols.at(4).SourceIndex, 2);
    EXPECT_EQ(ml.list.columnTag(1), "3");
    EXPECT_EQ(ml.list.columnTag(2), "1");
    EXPECT_EQ(ml.list.columnTag(3), "4");
    // A second AssignFormats now counts the keys too: wrong number, message.
    ui::DialogScript script;
    // With five columns, nine values no longer make one triple per column, so a Critical box is
    // shown and the columns stay at five.
    ml.manager.AssignFormats({1, 2, "", 0, 0, "", 3, 0, ""});
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown().at(0).text, QStringLiteral("Erro Na Definição das Formatações!"));
    EXPECT_EQ(script.shown().at(0).style, ui::mb::Critical);
    EXPECT_EQ(ml.manager.columns().size(), 5);
}

TEST_F(SetUp, AnUnknownTypeKeepsTheTypeButTakesDecimalsAndList) {
    ml.manager.AssignColumns({"A", 1000, 0});
    // Type 7 is not taken, so the column stays at type 0 and gets no key, but its decimals and
    // value list are still stored.
    ml.manager.AssignFormats({7, 3, "1:x;"});
    ASSERT_EQ(ml.manager.columns().size(), 1);
    EXPECT_EQ(ml.manager.columns().at(0).Type, 0);
    EXPECT_EQ(ml.manager.columns().at(0).DecimalPlaces, 3);
    EXPECT_EQ(ml.manager.columns().at(0).DefValuesList, "1:x;");
}

TEST_F(SetUp, AttachingAppliesTheListSettings) {
    EXPECT_TRUE(ml.list.gridLines());
    EXPECT_TRUE(ml.list.columnsMovable());
    EXPECT_TRUE(ml.list.fullRowSelect());
    EXPECT_TRUE(ml.list.multiSelect());
    EXPECT_FALSE(ml.list.labelEdit());
    EXPECT_FALSE(ml.list.hideSelection());
    EXPECT_TRUE(ml.manager.MultiSelect());
    // MultiSelect written before attaching is applied then.
    CListViewManager other;
    ui::ReportListView list;
    other.setMultiSelect(false);
    other.setListView(&list);
    EXPECT_FALSE(list.multiSelect());
    EXPECT_FALSE(other.WithListViewEvents());
    EXPECT_TRUE(other.AllowSorting());
}

TEST_F(SetUp, AppendColumnsBuildsRecordsKeysAndTags) {
    // Type 1 adds a key column at once, and the visible header's tag points at it, index 1.
    ml.manager.AppendColumns("A", 1000, 0, 1, 2, "", "FA");
    ASSERT_EQ(ml.manager.columns().size(), 2);
    EXPECT_EQ(ml.manager.columns().at(1).Caption, "Valmor_ORD_1_A");
    EXPECT_EQ(ml.list.columnTag(1), "1");
    // Appending B inserts it before the existing keys: A's key moves from index 1 to 2, and B's
    // key lands at 3 with name number 2.
    ml.manager.AppendColumns("B", 1000, 0, 3, 0, "", "FB");
    const auto &cols = ml.manager.columns();
    ASSERT_EQ(cols.size(), 4);
    EXPECT_EQ((QStringList{cols[0].Caption, cols[1].Caption, cols[2].Caption, cols[3].Caption}),
              (QStringList{"A", "B", "Valmor_ORD_1_A", "Valmor_ORD_2_B"}));
    EXPECT_EQ(ml.list.columnTag(1), "2");
    EXPECT_EQ(ml.list.columnTag(2), "3");
    EXPECT_EQ(ml.manager.fieldNames(), (QStringList{"FA", "FB"}));
    // With type 7, AppendColumns still adds a key, unlike AssignFormats, and without a field name
    // the list of names is unchanged.
    ml.manager.AppendColumns("C", 1000, 0, 7); // unknown type: a key too; no field name
    EXPECT_EQ(ml.manager.columns().size(), 6);
    EXPECT_EQ(ml.manager.fieldNames(), (QStringList{"FA", "FB"}));
    // Text columns only: no keys.
    ManagedList plain;
    plain.manager.AppendColumns("Nome", 3000, 0, 0, 0, "", "Nome");
    plain.manager.AppendColumns("Email", 3000, 0, 0, 0, "", "Email");
    EXPECT_EQ(plain.manager.columns().size(), 2);
    EXPECT_EQ(plain.list.columnTag(2), "1");
    EXPECT_EQ(plain.manager.fieldNames(), (QStringList{"Nome", "Email"}));
}

// Halves go to even (2.5 to 2, 3.5 to 4, 0.125 to 0.12, 0.135 to 0.14), and no thousands grouping
// is added. Negative places act as 0, six places give only the four digits the value has, an empty
// separator falls back to ".", and -0.4 keeps its sign as -0.
TEST(FormatNumberText, RoundsHalvesToEvenWithoutGrouping) {
    struct Case {
        double value;
        int places;
        const char *sep;
        const char *text;
    } cases[] = {
        {1234.5, 2, ".", "1234.50"},
        {12.891, 4, ".", "12.8910"},
        {-1234.5, 2, ".", "-1234.50"},
        {0, 2, ".", "0.00"},
        {7, 0, ".", "7"},
        {1234.5678, 6, ".", "1234.5678"},
        {1.5, -1, ".", "2"},
        {2.5, 0, ".", "2"},
        {3.5, 0, ".", "4"},
        {-0.4, 0, ".", "-0"},
        {0.125, 2, ".", "0.12"},
        {0.135, 2, ".", "0.14"},
        {1234567.5, 1, ",", "1234567,5"},
        {3, 2, "", "3.00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CListViewManager::FormatNumberText(Currency::fromDouble(c.value), c.places, QString::fromUtf8(c.sep)),
                  QString::fromUtf8(c.text))
            << c.value << " " << c.places;
    // The smallest Currency must format without overflow.
    EXPECT_EQ(CListViewManager::FormatNumberText(Currency::min(), 4, "."), "-922337203685477.5808");
}

// Keys pad to 15 integer digits and 4 decimals, so equal-length strings compare like the numbers.
// Case-insensitive text comparison is used to check the order from -1000000 up to 1000000,
// including values either side of 0.
TEST(FormatNumberText, SortKeysOrderAsTheNumbers) {
    EXPECT_EQ(CListViewManager::numberSortKey(Currency::fromDouble(1234.5)), "000000000001234.5000");
    EXPECT_EQ(CListViewManager::numberSortKey(Currency(0)), "000000000000000.0000");
    EXPECT_EQ(CListViewManager::numberSortKey(Currency(-3)), "-999999999999996.9999");
    const double values[] = {-1000000, -5, -3, -2.5, -0.0001, 0, 0.0001, 3, 5, 12.5, 1000000};
    for (size_t i = 1; i < std::size(values); ++i) {
        const QString a = CListViewManager::numberSortKey(Currency::fromDouble(values[i - 1]));
        const QString b = CListViewManager::numberSortKey(Currency::fromDouble(values[i]));
        EXPECT_LT(a.compare(b, Qt::CaseInsensitive), 0) << values[i - 1] << " " << values[i];
    }
    // The smallest Currency's key must still sort below that of -1.
    EXPECT_LT(CListViewManager::numberSortKey(Currency::min()), CListViewManager::numberSortKey(Currency(-1)));
}

} // namespace
} // namespace zp::test
