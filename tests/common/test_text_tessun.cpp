// Further number and date routines, colours and month and weekday names of
// the miscellaneous utility class.

#include "common/text/arrays.h"
#include "common/text/dates.h"
#include "common/text/names.h"
#include "common/text/numbers.h"
#include "common/ui/colours.h"
#include "errornumber.h"
#include "platform/error.h"
#include "platform/ui/color.h"
#include "platform/ui/dialogs.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QTime>
#include <functional>
#include <gtest/gtest.h>

using namespace zp;
using zp::test::errorNumber;

namespace {

using zp::test::u;

// Shorthand for the Currency values written as doubles in the case tables.
Currency money(double v) { return Currency::fromDouble(v); }

} // namespace

// Each colour is stored as red + 256 * green + 65536 * blue. So AZUL's 192 in blue gives 192 *
// 65536 = 12582912, and VERDE_ESCURO's 128 in green gives 32768.
TEST(TessunColours, ValuesAndChannels) {
    struct {
        qint32 value;
        int r, g, b;
    } cases[] = {
        {Tessun::VERDE_ESCURO, 0, 128, 0}, {Tessun::MAGNENTA, 255, 0, 255}, {Tessun::CINZENTO, 192, 192, 192},
        {Tessun::BRANCO, 255, 255, 255},   {Tessun::PRETO, 0, 0, 0},        {Tessun::AMARELO, 255, 255, 0},
        {Tessun::VERMELHO, 255, 0, 0},     {Tessun::VERDE, 0, 255, 0},      {Tessun::AZUL, 0, 0, 192},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ui::toQColor(c.value), QColor(c.r, c.g, c.b)) << c.value;
    EXPECT_EQ(Tessun::AZUL, 12582912);
    EXPECT_EQ(Tessun::VERDE_ESCURO, 32768);
}

// With upDown 0 or -3, the value is cut toward zero to a multiple of ten. With 1 or 5, it moves
// away from zero to the next multiple, even from an exact one: 1230 gives 1240 and 0 gives 10.
TEST(TessunNumbers, ArredondaDez) {
    struct {
        double value;
        int upDown;
        double result;
    } cases[] = {
        {1234.5, 0, 1230}, {1234.4, 1, 1240}, {1299, 1, 1300},     {5, 0, 0},          {1234, 0, 1230}, {1230, 0, 1230},
        {7, 0, 0},         {-1234, 0, -1230}, {1234, 1, 1240},     {1230, 1, 1240},    {1291, 1, 1300}, {7, 1, 10},
        {0, 1, 10},        {-1234, 1, -1240}, {-1234.5, 5, -1240}, {1234.5, -3, 1230},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Tessun::ArredondaDez(money(c.value), c.upDown), money(c.result)) << c.value << " " << c.upDown;
    // Rounding the largest Currency up has no next multiple of ten to reach, so it overflows.
    EXPECT_EQ(errorNumber([] { Tessun::ArredondaDez(Currency::max(), 1); }), errors::Overflow);
}

TEST(TessunNumbers, BooleansAndTheirMessage) {
    EXPECT_EQ(Tessun::BoolToInt(true), 1);
    EXPECT_EQ(Tessun::BoolToInt(false), 0);
    // DialogScript records message boxes instead of showing them. IntToBool accepts 0 and 1
    // silently; any other value returns false after one OK-only message under the application
    // title.
    ui::DialogScript script;
    EXPECT_TRUE(Tessun::IntToBool(1));
    EXPECT_FALSE(Tessun::IntToBool(0));
    EXPECT_EQ(script.count(ui::ShownBox::Message), 0);
    for (int other : {2, -1}) {
        script.clear();
        EXPECT_FALSE(Tessun::IntToBool(other));
        ASSERT_EQ(script.count(ui::ShownBox::Message), 1) << other;
        EXPECT_EQ(script.shown().at(0).text, u("Esta Função só deve ser utilizada com valores de 1 e 0"));
        EXPECT_EQ(script.shown().at(0).style, ui::mb::OKOnly);
        EXPECT_EQ(script.shown().at(0).title, ui::applicationTitle());
    }
}

// Order 1 sorts ascending, while 0 and 2 sort descending. Texts compare by character code and
// numbers come before texts. An empty QVariant counts as 0 among numbers and as empty text among
// texts, and a null element never moves.
TEST(TessunArrays, SortArray) {
    const QVariant null = QVariant::fromValue(nullptr);
    struct Case {
        const char *what;
        QVariantList in;
        int order;
        QVariantList out;
    } cases[] = {
        {"ascending", {3, 1, 2}, 1, {1, 2, 3}},
        {"descending 0", {3, 1, 2}, 0, {3, 2, 1}},
        {"descending 2", {1, 3, 2}, 2, {3, 2, 1}},
        {"texts by code", {u("b"), u("A"), u("a")}, 1, {u("A"), u("a"), u("b")}},
        {"number before text", {u("9"), 10}, 1, {10, u("9")}},
        {"empty as 0", {1, QVariant(), -1}, 1, {-1, QVariant(), 1}},
        {"empty as empty text", {u("b"), QVariant()}, 1, {QVariant(), u("b")}},
        {"doubles", {2.5, 2, 2.25}, 1, {2, 2.25, 2.5}},
        {"one element", {5}, 1, {5}},
        {"null never moves", {3, null, 1}, 1, {3, null, 1}},
    };
    for (const Case &c : cases) {
        QVariantList list = c.in;
        Tessun::SortArray(list, c.order);
        EXPECT_EQ(list, c.out) << c.what;
    }
    // Equal elements keep their order: 1 and 1.0 compare equal.
    QVariantList stable = {QVariant(1.0), QVariant(0), QVariant(1)};
    Tessun::SortArray(stable, 1);
    EXPECT_EQ(stable.at(1).typeId(), QMetaType::Double);
    EXPECT_EQ(stable.at(2).typeId(), QMetaType::Int);

    // An empty list raises SubscriptOutOfRange.
    QVariantList empty;
    EXPECT_EQ(errorNumber([&] { Tessun::SortArray(empty, 1); }), errors::SubscriptOutOfRange);
}

// The result counts minutes since midnight with seconds dropped: 23:59:59 gives 23 * 60 + 59 =
// 1439, and a bare date gives 0. Texts in yyyy-MM-dd or dd-MM-yyyy order are read too, with or
// without a time.
TEST(TessunDates, DataToMinutes) {
    struct {
        QVariant value;
        int minutes;
    } cases[] = {
        {QTime(23, 59, 59), 1439},
        {QDateTime(QDate(2020, 5, 1), QTime(8, 30)), 510},
        {QDate(2020, 5, 1), 0},
        {u("23:59:59"), 1439},
        {u("07:05"), 425},
        {u("2020-05-01 13:45"), 825},
        {u("01-05-2020 00:01:30"), 1},
        {u("01-05-2020"), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Tessun::DataToMinutes(c.value), c.minutes) << c.value.toString().toStdString();
    // Impossible hours, words, empty text and plain numbers raise TypeMismatch, while an empty
    // QVariant raises error 94.
    for (const QVariant &bad : {QVariant(u("25:00")), QVariant(u("meio-dia")), QVariant(u("")), QVariant(3.5)})
        EXPECT_EQ(errorNumber([&] { Tessun::DataToMinutes(bad); }), errors::TypeMismatch)
            << bad.toString().toStdString();
    EXPECT_EQ(errorNumber([] { Tessun::DataToMinutes(QVariant()); }), 94);
}

// Years, months and days are written back into the Currency arguments; for example, 2020-01-31 to
// 2021-03-15 gives 1, 1 and 15. An end date before the start gives zeros.
TEST(TessunDates, DivideDiasMesesAnos) {
    struct {
        const char *from, *to;
        int years, months, days;
    } cases[] = {
        {"2020-01-31", "2021-03-15", 1, 1, 15}, {"2024-02-29", "2025-03-01", 1, 0, 1},
        {"2023-05-10", "2023-05-10", 0, 0, 0},  {"2023-01-31", "2023-03-01", 0, 1, 1},
        {"2023-06-01", "2023-01-01", 0, 0, 0},  {"01-01-2000", "2010-06-15", 10, 5, 14},
        {"9999-03-01", "9999-05-01", 0, 2, 0},  {"9999-12-30", "9999-12-31", 0, 0, 1},
    };
    for (const auto &c : cases) {
        Currency y = 99, m = 99, d = 99;
        Tessun::DivideDiasMesesAnos(u(c.from), u(c.to), y, m, d);
        EXPECT_EQ(y, Currency(c.years)) << c.from << " " << c.to;
        EXPECT_EQ(m, Currency(c.months)) << c.from << " " << c.to;
        EXPECT_EQ(d, Currency(c.days)) << c.from << " " << c.to;
    }
    // Nothing to count from or to: the outputs stay.
    for (const auto &[from, to] :
         {std::pair{u(""), QVariant(u("2020-01-01"))}, std::pair{u("2020-01-01"), QVariant(u(""))},
          std::pair{u("2020-01-01"), QVariant()}}) {
        Currency y = 7, m = 8, d = 9;
        Tessun::DivideDiasMesesAnos(from, to, y, m, d);
        EXPECT_EQ(y, Currency(7));
        EXPECT_EQ(m, Currency(8));
        EXPECT_EQ(d, Currency(9));
    }
    // An end that sorts after every date text stops at the end of the calendar.
    Currency y = 7, m = 8, d = 9;
    EXPECT_EQ(errorNumber([&] { Tessun::DivideDiasMesesAnos(u("2020-01-01"), u("Z"), y, m, d); }),
              errors::InvalidProcedureCall);
    // The failure leaves the outputs as they were set, and the next check shows the same for m.
    EXPECT_EQ(y, Currency(7));
    EXPECT_EQ(d, Currency(9));
    EXPECT_EQ(errorNumber([&] { Tessun::DivideDiasMesesAnos(u("ontem"), u("2020-01-01"), y, m, d); }),
              errors::TypeMismatch);
    EXPECT_EQ(m, Currency(8));
}

TEST(TessunNames, MonthsAndWeekdays) {
    // Out-of-range numbers make Meses and Dias return the number followed by "Não Defenido",
    // whereas MesesStr raises SubscriptOutOfRange. Dias counts from 1 for Sunday.
    EXPECT_EQ(Tessun::Meses(3), u("Mar"));
    EXPECT_EQ(Tessun::Meses(3, true), u("Março"));
    EXPECT_EQ(Tessun::Meses(0), u("0 - Não Defenido"));
    EXPECT_EQ(Tessun::Meses(13, true), u("13 - Não Defenido"));
    EXPECT_EQ(Tessun::Meses(-1), u("-1 - Não Defenido"));
    EXPECT_EQ(Tessun::Dias(7), u("Sáb"));
    EXPECT_EQ(Tessun::Dias(7, true), u("Sábado"));
    EXPECT_EQ(Tessun::Dias(2, true), u("Segunda Feira"));
    EXPECT_EQ(Tessun::Dias(1), u("Dom"));
    EXPECT_EQ(Tessun::Dias(8), u("8 - Não Defenido"));
    EXPECT_EQ(Tessun::MesesStr(12), u("Dezembro"));
    EXPECT_EQ(Tessun::MesesStr(1), u("Janeiro"));
    EXPECT_EQ(errorNumber([] { Tessun::MesesStr(0); }), errors::SubscriptOutOfRange);
    EXPECT_EQ(errorNumber([] { Tessun::MesesStr(13); }), errors::SubscriptOutOfRange);
    // MesesTabela holds the twelve full month names in calendar order.
    const QStringList table = Tessun::MesesTabela();
    ASSERT_EQ(table.size(), 12);
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(table.at(m - 1), Tessun::Meses(m, true));
}
