// The program's error numbers and their one table of Portuguese descriptions.

#include "platform/db/errors.h"
#include "platform/error.h"
#include "support/dbfixture.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace zp;

// Every number the program raises of its own has one Portuguese description,
// and no other number has one.
TEST(ErrorTable, EveryNumberTheProgramRaisesHasADescription) {
    QSet<int> numbers;
    QSet<QString> texts;
    for (const errors::Number n : errors::allNumbers) {
        EXPECT_FALSE(numbers.contains(n)) << n << " is named twice";
        numbers.insert(n);
        const QString text = errors::description(n);
        EXPECT_FALSE(text.isEmpty()) << n;
        EXPECT_FALSE(texts.contains(text)) << n << " shares its text";
        texts.insert(text);
        EXPECT_EQ(Error(n).number(), int(n));
        EXPECT_EQ(Error(n).description(), text) << n;
        // English words that reached the user before.
        for (const char *english : {"Invalid", "invalid", "Overflow", "range", "mismatch", "not set", "error", "Error"})
            EXPECT_FALSE(text.contains(QLatin1String(english))) << n << ": " << text.toStdString();
    }
    // Numbers of the error reporter's own table that the program never raises,
    // a driver's native number, and 0: none has a description of the program.
    for (int other : {0, 75, 1002, 3219, -2147352571, -2147217887, 19, 2627})
        EXPECT_TRUE(errors::description(other).isEmpty()) << other;
}

// However a number of the table is raised, its text is the table's: what a
// call site adds follows it in brackets, or extends it when it begins with it;
// the system's own words stay out of the description.
TEST(ErrorTable, EveryRaisedTableNumberGivesTheTableText) {
    for (const errors::Number n : errors::allNumbers) {
        const QString table = errors::description(n);
        SCOPED_TRACE(table.toStdString());
        const struct {
            const char *how;
            Error raised;
            QString description;
        } cases[] = {
            {"number alone", Error(n), table},
            {"another description", Error(n, QStringLiteral("Excesso")), table + QStringLiteral(" (Excesso)")},
            {"the table's text typed again", Error(n, table), table},
            {"the table's text in other case", Error(n, table.toUpper()), table.toUpper()},
            {"the table's text extended", Error(n, table + QStringLiteral(": Nome")), table + QStringLiteral(": Nome")},
            {"blank addition", Error(n, QStringLiteral("  ")), table},
            {"what failed and the system's words",
             Error(n, QStringLiteral("Não foi possível ler"), QStringLiteral("EIO")),
             table + QStringLiteral(" (Não foi possível ler)")},
        };
        for (const auto &c : cases) {
            EXPECT_EQ(c.raised.number(), int(n)) << c.how;
            EXPECT_EQ(c.raised.description(), c.description) << c.how;
            EXPECT_TRUE(c.raised.description().startsWith(table, Qt::CaseInsensitive)) << c.how;
            EXPECT_FALSE(c.raised.description().contains(QLatin1String("EIO"))) << c.how;
        }
    }
    // A number outside the table keeps the call site's description.
    EXPECT_EQ(Error(19, QStringLiteral("constraint failed")).description(), QStringLiteral("constraint failed"));
}

// A commit without a transaction is a failure of its own, not "the connection
// is not open" (3709), on both database paths.
TEST(ErrorTable, CommitWithoutATransactionHasItsOwnNumber) {
    for (const test::DbPath path : {test::DbPath::Sqlite, test::DbPath::Odbc}) {
        const test::TempDatabase database(path);
        db::Connection conn = database.open();
        try {
            conn.commit();
            ADD_FAILURE() << "commit without a transaction succeeded";
        } catch (const db::DatabaseError &e) {
            EXPECT_EQ(e.number(), int(errors::NoTransaction));
            EXPECT_EQ(e.number(), int(0x8004D00Eu));
            EXPECT_EQ(e.description(), QStringLiteral("Não há transacção aberta"));
        }
    }
}

// The numbers keep the values the callers and the error reporter know.
TEST(ErrorTable, NumbersKeepTheirValues) {
    const struct {
        int named, value;
    } cases[] = {
        {errors::InvalidProcedureCall, 5},
        {errors::Overflow, 6},
        {errors::SubscriptOutOfRange, 9},
        {errors::TypeMismatch, 13},
        {errors::FileNotFound, 53},
        {errors::PathNotFound, 76},
        {errors::ObjectNotSet, 91},
        {errors::InvalidUseOfNull, 94},
        {errors::InvalidPropertyValue, 380},
        {errors::NoCurrentRecord, 3021},
        {errors::FieldNotFound, 3265},
        {errors::ObjectClosed, 3709},
        {errors::LoginFailed, int(0x80040E4Du)},
        {errors::ConnectionFailed, int(0x80004005u)},
        {errors::MissingObject, int(0x80040E37u)},
        {errors::Syntax, int(0x80040E14u)},
        {errors::TransactionAlreadyOpen, int(0x8004D013u)},
        {db::errnum::LoginFailed, int(0x80040E4Du)},
        {db::errnum::ConnectionFailed, int(0x80004005u)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.named, c.value);
}

// The database conditions the program tells apart, from the SQLSTATE, each
// with a Portuguese text followed by the driver's own.
TEST(ErrorTable, DatabaseConditionsInPortuguese) {
    using C = errors::DatabaseCondition;
    const struct {
        const char *state;
        C condition;
    } cases[] = {
        {"HYT00", C::Busy},
        {"S1T00", C::Busy},
        {"hyt00", C::Busy},
        {"28000", C::LoginFailed},
        {"08001", C::Unreachable},
        {"08S01", C::Unreachable},
        {"42S02", C::MissingObject},
        {"S0002", C::MissingObject},
        {"42000", C::Syntax},
        {"23000", C::Refused},
        {"", C::Refused},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db::conditionOf(QLatin1String(c.state)), c.condition) << c.state;

    QSet<QString> texts;
    for (C c : {C::Busy, C::LoginFailed, C::Unreachable, C::MissingObject, C::Syntax, C::Refused}) {
        EXPECT_FALSE(errors::description(c).isEmpty());
        texts.insert(errors::description(c));
    }
    EXPECT_EQ(texts.size(), 6);

    const db::DatabaseError locked = db::DatabaseError::fromDriver(
        errors::ConnectionFailed, QStringLiteral("database is locked"), QStringLiteral("HYT00"), 5);
    EXPECT_EQ(locked.description(), errors::description(C::Busy) + QStringLiteral(" (database is locked)"));
    EXPECT_EQ(locked.driverText(), QStringLiteral("database is locked"));
    EXPECT_EQ(locked.number(), errors::ConnectionFailed);

    EXPECT_EQ(errors::withDetail(QStringLiteral("Texto"), QStringLiteral("  ")), QStringLiteral("Texto"));
    EXPECT_EQ(errors::withDetail(QStringLiteral("Texto"), QStringLiteral("Texto")), QStringLiteral("Texto"));
    EXPECT_EQ(errors::withDetail(QStringLiteral("Texto"), QStringLiteral(" pormenor ")),
              QStringLiteral("Texto (pormenor)"));
}
