// Value and date sort keys, hidden sort columns and column-click sorting.

#include "common/lists/listsort.h"
#include "common/lists/reportlist.h"
#include "common/lists/sortkeys.h"
#include "errornumber.h"
#include "platform/error.h"
#include "platform/ui/listview.h"
#include "platform/ui/waitcursor.h"
#include "support/dbfixture.h"

#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace zp;
using test::errorNumber;
using ui::ReportListView;

namespace {

// Texts of one cell down rows 1 to itemCount.
QStringList column(const ReportListView &list, int cell) {
    QStringList out;
    for (int row = 1; row <= list.itemCount(); ++row)
        out << ReportListView::cellText(list.listItem(row), cell);
    return out;
}

// valueSortKey writes 15 integer digits and 4 or 6 decimals, so keys sort as text in amount order.
// A negative amount becomes "-" followed by 999999999999999.999999 plus the amount: -5.5 gives
// -999999999999994.499999. The 4-decimal form cuts off rather than rounds, so the minimum ends in
// .4191, not .4192. Any other count, such as 5, is an InvalidProcedureCall.
TEST(ValueSortKey, KnownKeysInBothForms) {
    struct Case {
        const char *amount;
        const char *six;
        const char *four;
    } cases[] = {
        {"0", "000000000000000.000000", "000000000000000.0000"},
        {"0.25", "000000000000000.250000", "000000000000000.2500"},
        {"1234", "000000000001234.000000", "000000000001234.0000"},
        {"1234.5", "000000000001234.500000", "000000000001234.5000"},
        {"-5", "-999999999999994.999999", "-999999999999994.9999"},
        {"-5.5", "-999999999999994.499999", "-999999999999994.4999"},
        {"-9.5", "-999999999999990.499999", "-999999999999990.4999"},
        {"-1234.5", "-999999999998765.499999", "-999999999998765.4999"},
        {"922337203685477.5807", "922337203685477.580700", "922337203685477.5807"},
        {"-922337203685477.5808", "-077662796314522.419199", "-077662796314522.4191"},
    };
    for (const Case &c : cases) {
        bool ok = false;
        const Currency amount = Currency::fromText(QString::fromLatin1(c.amount), &ok);
        ASSERT_TRUE(ok) << c.amount;
        EXPECT_EQ(lists::valueSortKey(amount, 6), QLatin1String(c.six)) << c.amount;
        EXPECT_EQ(lists::valueSortKey(amount, 4), QLatin1String(c.four)) << c.amount;
    }
    EXPECT_EQ(lists::valueSortKey(Currency::min(), 4), QLatin1String("-077662796314522.4191"));
    EXPECT_EQ(lists::valueSortKey(Currency::max(), 6), QLatin1String("922337203685477.580700"));
    EXPECT_EQ(errorNumber([] { lists::valueSortKey(Currency(1), 5); }), errors::InvalidProcedureCall);
}

TEST(ValueSortKey, KeysCompareAsTheAmounts) {
    // The raw values run from both extremes through close neighbours such as 99999999999 and
    // 100000000000. Sorted, they must give strictly rising keys under a case-insensitive text
    // compare, at both precisions.
    std::vector<qint64> raws = {
        std::numeric_limits<qint64>::min(), -95000, -55000, -50000, -1, 0, 1, 2500, 12345000, 100000000000, 99999999999,
        std::numeric_limits<qint64>::max()};
    std::sort(raws.begin(), raws.end());
    for (std::size_t i = 1; i < raws.size(); ++i)
        for (int decimals : {4, 6})
            EXPECT_LT(lists::valueSortKey(Currency::fromRaw(raws[i - 1]), decimals)
                          .compare(lists::valueSortKey(Currency::fromRaw(raws[i]), decimals), Qt::CaseInsensitive),
                      0)
                << raws[i - 1] << " " << raws[i];
}

class ListSort : public ::testing::Test {
protected:
    // Every list shares the toggle, so each test sets it to 0 to know the first click's direction.
    void SetUp() override { Gerex::setSortToggleForTests(0); }
    test::UnscriptedDialogs unscripted;
};

// Name, Data (DATA), Valor (VALOR) and their hidden sort columns 4 and 5.
void setUp(ReportListView &list) {
    // The hidden key columns come after the three visible ones, as cells 3 (date) and 4 (value),
    // which the tests read.
    Gerex::Cria_lvwLISTA(list, QStringLiteral("Nome,1000/Data,1000,E,DATA,DataEnvio/Valor,1000,D,VALOR,Montante/"));
}

QTreeWidgetItem *addRow(ReportListView &list, const QString &name, const QString &date, const QString &value) {
    QTreeWidgetItem *item = list.addListItem(name);
    list.setCellText(item, 1, date);
    list.setCellText(item, 2, value);
    return item;
}

// Carrega_Lista_CamposESPCIAL fills the value keys. A click on header 3 then sorts by hidden cell
// 4 rather than the visible text, so the shuffled amounts come out in numeric order. Running under
// pt_PT shows that the keys do not follow the default locale.
TEST_F(ListSort, ShuffledAmountsSortNumericallyAlsoUnderPortugueseLocale) {
    const QStringList amounts = {
        "-1,234.50",         "-9.50", "-5.50", "-5", "0", "0.25", "1,234", "1,234.50", "9,999,999.99", "10,000,000",
        "123,456,789,012.34"};
    for (const char *locale : {"C", "pt_PT"}) {
        // Holds the default locale from before setDefault so it can be restored at the end of each
        // pass.
        const QLocale previous;
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        QStringList shuffled = amounts;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
        ReportListView list;
        setUp(list);
        for (const QString &amount : shuffled)
            addRow(list, amount, QString(), amount);
        Gerex::Carrega_Lista_CamposESPCIAL(list);
        Gerex::setSortToggleForTests(1); // the next click sorts ascending
        Gerex::OrdenaLista(list, 3);
        EXPECT_EQ(column(list, 2), amounts) << locale;
        EXPECT_EQ(list.sortKey(), 4) << "sorted by the hidden column";
        // The second click on the same header flips to descending, giving the exact reverse.
        Gerex::OrdenaLista(list, 3);
        QStringList reversed(amounts.rbegin(), amounts.rend());
        EXPECT_EQ(column(list, 2), reversed) << locale;
        QLocale::setDefault(previous);
    }
}

TEST_F(ListSort, AllRowsOrOneRow) {
    ReportListView list;
    setUp(list);
    addRow(list, "a", "31-12-2007", "1,234.5");
    addRow(list, "b", "2008-01-02", "-5");
    list.setSorted(false);
    // With no row given, every row gets a date key in yyyy-MM-dd form, read from dd-MM-yyyy or
    // already ISO text, and a value key. Sorting is turned back on.
    Gerex::Carrega_Lista_CamposESPCIAL(list);
    EXPECT_EQ(column(list, 3), (QStringList{"2007-12-31", "2008-01-02"}));
    EXPECT_EQ(column(list, 4), (QStringList{"000000000001234.500000", "-999999999999994.999999"}));
    EXPECT_TRUE(list.sorted());
    EXPECT_FALSE(ui::WaitCursor::isShown());

    // Only the row named changes; the others keep their keys.
    for (int row : {1, 2}) {
        list.setCellText(list.listItem(row), 1, "01-01-2001");
        list.setCellText(list.listItem(row), 2, "7");
    }
    list.setSorted(false);
    // Row 2 alone is rekeyed: its keys follow its new texts, while row 1 keeps its old keys
    // although its texts changed too.
    Gerex::Carrega_Lista_CamposESPCIAL(list, 2);
    EXPECT_EQ(column(list, 3), (QStringList{"2007-12-31", "2001-01-01"}));
    EXPECT_EQ(column(list, 4), (QStringList{"000000000001234.500000", "000000000000007.000000"}));
}

TEST_F(ListSort, DateThatDoesNotReadKeepsItsSortCell) {
    ReportListView list;
    setUp(list);
    QTreeWidgetItem *fresh = addRow(list, "a", "31-02-2007", "x");
    QTreeWidgetItem *kept = addRow(list, "b", "sem data", "");
    list.setCellText(kept, 3, "2000-01-01");
    // A date that does not read leaves the key cell as it was. The fresh row had none, so it stays
    // empty, and the kept row keeps 2000-01-01. An unreadable amount keys as 0.
    Gerex::Carrega_Lista_CamposESPCIAL(list);
    EXPECT_EQ(ReportListView::cellText(fresh, 3), "");
    EXPECT_EQ(ReportListView::cellText(kept, 3), "2000-01-01");
    EXPECT_EQ(ReportListView::cellText(fresh, 4), "000000000000000.000000") << "no amount reads as 0";
}

TEST_F(ListSort, OnlyAValueColumnOrNoRows) {
    ReportListView list;
    Gerex::Cria_lvwLISTA(list, QStringLiteral("Nome,1000/Valor,1000,D,VALOR/"));
    list.setSorted(false);
    // Even with only a value key and no rows, sorting is switched off and on again.
    Gerex::Carrega_Lista_CamposESPCIAL(list);
    EXPECT_TRUE(list.sorted()) << "sorting off and on again";
    EXPECT_EQ(list.itemCount(), 0);
    list.addListItem("a");
    list.setCellText(list.listItem(1), 1, "0.25");
    Gerex::Carrega_Lista_CamposESPCIAL(list);
    // With two visible columns the value key sits at cell 2.
    EXPECT_EQ(ReportListView::cellText(list.listItem(1), 2), "000000000000000.250000");

    ReportListView plain;
    Gerex::Cria_lvwLISTA(plain, QStringLiteral("Nome,1000,E,CODIGO/"));
    plain.setSorted(false);
    // With no DATA or VALOR key the call leaves even the sorting state alone.
    Gerex::Carrega_Lista_CamposESPCIAL(plain);
    EXPECT_FALSE(plain.sorted()) << "no date or value key: nothing changes";
}

TEST_F(ListSort, FailuresChangeNothing) {
    ReportListView list;
    setUp(list);
    addRow(list, "a", "31-12-2007", "1");
    list.setSorted(false);
    // Row 2 of a one-row list and -1 are out of bounds, while 40000 is reported as Overflow
    // instead.
    EXPECT_EQ(errorNumber([&] { Gerex::Carrega_Lista_CamposESPCIAL(list, 2); }), ui::listerrors::IndexOutOfBounds);
    EXPECT_EQ(errorNumber([&] { Gerex::Carrega_Lista_CamposESPCIAL(list, -1); }), ui::listerrors::IndexOutOfBounds);
    EXPECT_EQ(errorNumber([&] { Gerex::Carrega_Lista_CamposESPCIAL(list, 40000); }), errors::Overflow);

    ReportListView wide;
    QString columns = QStringLiteral("Data,100,E,DATA/");
    for (int i = 1; i <= 99; ++i)
        columns += QStringLiteral("C%1,100,E,K%1/").arg(i);
    Gerex::Cria_lvwLISTA(wide, columns); // 100 visible keyed columns and one hidden: 101 keys
    addRow(wide, "31-12-2007", "", "");
    wide.setSorted(false);
    EXPECT_EQ(errorNumber([&] { Gerex::Carrega_Lista_CamposESPCIAL(wide); }), errors::SubscriptOutOfRange);
    // After each failure sorting stays off and the last hidden cell of row 1 is still empty, so no
    // key was written.
    for (const ReportListView *l : {&list, &wide}) {
        EXPECT_FALSE(l->sorted());
        EXPECT_EQ(ReportListView::cellText(l->listItem(1), l->columnHeaderCount() - 1), "");
    }
    EXPECT_FALSE(ui::WaitCursor::isShown());
}

TEST_F(ListSort, ClicksOverTwoListsShareOneToggle) {
    ReportListView first, second;
    setUp(first);
    setUp(second);
    for (ReportListView *list : {&first, &second}) {
        addRow(*list, "b", "02-01-2008", "2");
        addRow(*list, "a", "31-12-2007", "10");
        Gerex::Carrega_Lista_CamposESPCIAL(*list);
    }
    Gerex::OrdenaLista(first, 2); // first call of the run: descending
    EXPECT_EQ(first.columnCaption(2), "Data (Des.)");
    // Descending by the date header gives sort order 1 and the hidden date cell 3 as the key.
    EXPECT_EQ(first.sortOrder(), 1);
    EXPECT_EQ(first.sortKey(), 3);
    EXPECT_EQ(column(first, 1), (QStringList{"02-01-2008", "31-12-2007"}));

    Gerex::OrdenaLista(second, 2); // another list continues the toggle: ascending
    EXPECT_EQ(second.columnCaption(2), "Data (Asc.)");
    EXPECT_EQ(column(second, 1), (QStringList{"31-12-2007", "02-01-2008"}));
    EXPECT_EQ(first.columnCaption(2), "Data (Des.)") << "other lists keep their markers";

    Gerex::OrdenaLista(first, 1); // descending by a plain column; the old marker goes
    EXPECT_EQ(first.columnCaption(2), "Data");
    EXPECT_EQ(first.columnCaption(1), "Nome (Des.)");
    // A plain column has no hidden key, so the list sorts by its own cell 0.
    EXPECT_EQ(first.sortKey(), 0);
    EXPECT_EQ(column(first, 0), (QStringList{"b", "a"}));
    // From 0 the three clicks went descending, ascending, descending, leaving 1 for the next
    // click.
    EXPECT_EQ(Gerex::sortToggle(), 1);
    EXPECT_FALSE(ui::WaitCursor::isShown());
}

TEST_F(ListSort, CaptionsEndingInAMarkerAndHeadersNamingNone) {
    ReportListView list;
    Gerex::Cria_lvwLISTA(list, QStringLiteral("  Nome (Asc.),1000/Outro(Des.),1000/"));
    list.addListItem("b");
    list.addListItem("a");
    list.setSortKey(0);
    // Leading blanks and a trailing marker, with or without a space before it, are stripped.
    // Headers 0, 3 and -1 name no column, so each click re-sorts by the current key. The toggle
    // flips each time, going from 0 through descending, ascending and descending.
    for (int header : {0, 3, -1}) {
        Gerex::OrdenaLista(list, header);
        EXPECT_EQ(list.columnCaption(1), "Nome");
        EXPECT_EQ(list.columnCaption(2), "Outro");
        EXPECT_TRUE(list.sorted());
    }
    EXPECT_EQ(Gerex::sortToggle(), 1);
    EXPECT_EQ(list.sortOrder(), 1) << "sorted by its sort column in the new order";
    EXPECT_EQ(column(list, 0), (QStringList{"b", "a"}));
}

TEST_F(ListSort, AQueuedCallDeletesTheListMidPass) {
    auto *window = new QWidget;
    auto *list = new ReportListView(window);
    setUp(*list);
    addRow(*list, "a", "", "");
    QPointer<ReportListView> watch = list;
    // As in the merge test, the deletion can only happen if the sort lets queued events run. The
    // call must then return and leave no wait cursor.
    QTimer::singleShot(0, window, [window] { delete window; });
    Gerex::OrdenaLista(*list, 1);
    EXPECT_TRUE(watch.isNull());
    EXPECT_FALSE(ui::WaitCursor::isShown());
}

} // namespace
