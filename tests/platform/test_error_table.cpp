// The program's error numbers and their one table of Portuguese descriptions.

#include "platform/db/errors.h"
#include "platform/error.h"
#include "support/dbfixture.h"

#include "platform/db/connection.h"
#include "platform/ui/listview.h"

#include <QSet>
#include <functional>
#include <gtest/gtest.h>
#include <type_traits>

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

// A number of the table reaches an error only through the forms that take the
// table's text: the free-text form takes errors::OtherNumber, which no number
// of the table converts to.
static_assert(!std::is_constructible_v<errors::OtherNumber, errors::Number>);
static_assert(!std::is_convertible_v<errors::Number, errors::OtherNumber>);
static_assert(!std::is_convertible_v<int, errors::OtherNumber>);
static_assert(std::is_constructible_v<Error, errors::Number, QString>);
static_assert(std::is_constructible_v<Error, errors::OtherNumber, QString>);
static_assert(!std::is_constructible_v<Error, QString>);
static_assert(!std::is_constructible_v<Error, int, QString>);
static_assert(!std::is_constructible_v<db::DatabaseError, int, QString, QString, int>);
static_assert(!std::is_constructible_v<db::DatabaseError, errors::Number, QString, QString, int, QString>);
static_assert(std::is_same_v<std::remove_cv_t<decltype(db::errnum::LoginFailed)>, errors::Number>);

// However an error is made, a number of the table reads the table's text,
// and what the call site adds follows once in brackets; the system's own
// words stay out of the description.
TEST(ErrorTable, EveryFormOfATableNumberReadsTheTableText) {
    for (const errors::Number n : errors::allNumbers) {
        const QString table = errors::description(n);
        SCOPED_TRACE(table.toStdString());
        const errors::OtherNumber other(n + 0);
        const QString added = table + QStringLiteral(" (Excesso)");
        const struct {
            const char *how;
            Error raised;
            QString description;
        } cases[] = {
            {"number alone", Error(n), table},
            {"an addition", Error(n, QStringLiteral("Excesso")), added},
            {"the table's text typed again", Error(n, table), table},
            {"the table's text in other case", Error(n, table.toUpper()), table},
            {"the table's text then the addition", Error(n, table + QStringLiteral(": Excesso")), added},
            {"the table's text with the addition in brackets", Error(n, added), added},
            {"blank addition", Error(n, QStringLiteral("  ")), table},
            {"what failed and the system's words", Error(n, QStringLiteral("Excesso"), QStringLiteral("EIO")), added},
            {"as another number with its own text", Error(other, QStringLiteral("Excesso")), added},
            {"as another number, the table's text again", Error(other, table + QStringLiteral(": Excesso")), added},
            {"as another number with the system's words",
             Error(other, QStringLiteral("Excesso"), QStringLiteral("EIO")), added},
            {"database failure the program describes", db::DatabaseError(n, QStringLiteral("Excesso")), added},
            {"database failure of a mapped number",
             db::DatabaseError(other, QStringLiteral("Excesso"), QStringLiteral("HY000"), 0), added},
        };
        for (const auto &c : cases) {
            EXPECT_EQ(c.raised.number(), int(n)) << c.how;
            EXPECT_EQ(c.raised.description(), c.description) << c.how;
            EXPECT_EQ(c.raised.description().count(table, Qt::CaseInsensitive), 1) << c.how;
            EXPECT_FALSE(c.raised.description().contains(QLatin1String("EIO"))) << c.how;
        }
    }
    // A number outside the table keeps its own description.
    EXPECT_EQ(Error(errors::OtherNumber(19), QStringLiteral("constraint failed")).description(),
              QStringLiteral("constraint failed"));
    EXPECT_EQ(errors::numberOf(19), nullptr);
    ASSERT_NE(errors::numberOf(53), nullptr);
    EXPECT_EQ(*errors::numberOf(53), errors::FileNotFound);
}

// Raise sites of the platform, each through its own path: the number and the
// whole text the user reads.
TEST(ErrorTable, PlatformRaiseSitesReadTheTableText) {
    ui::ReportListView list;
    list.addColumnHeader(QStringLiteral("A"), 100, ui::ListLeft, QStringLiteral("a"));
    const test::TempDatabase database(test::DbPath::Sqlite);
    db::Connection conn = database.open();
    conn.execute(QStringLiteral("create table t (a integer)"));
    conn.execute(QStringLiteral("insert into t values (1)"));
    const struct {
        const char *site;
        std::function<void()> raise;
        errors::Number number;
        QString description;
    } cases[] = {
        {"list: alignment 3", [&] { list.addColumnHeader(QStringLiteral("B"), 100, 3); }, errors::InvalidPropertyValue,
         QStringLiteral("Valor de propriedade inválido")},
        {"list: a column key used", [&] { list.addColumnHeader(QStringLiteral("B"), 100, 0, QStringLiteral("A")); },
         errors::KeyNotUnique, QStringLiteral("A chave não é única na colecção")},
        {"list: header 0", [&] { list.columnCaption(0); }, errors::IndexOutOfBounds,
         QStringLiteral("Índice fora dos limites")},
        {"list: no such row", [&] { list.removeListItem(5); }, errors::IndexOutOfBounds,
         QStringLiteral("Índice fora dos limites")},
        {"reader: a column not read",
         [&] {
             db::Reader r = conn.query(QStringLiteral("select a from t"));
             r.next();
             r.value(QStringLiteral("b"));
         },
         errors::FieldNotFound, QStringLiteral("Campo inexistente (b)")},
        {"reader: before the first row",
         [&] {
             db::Reader r = conn.query(QStringLiteral("select a from t"));
             r.value(0);
         },
         errors::NoCurrentRecord, QStringLiteral("Não há registo actual")},
        {"commit without a transaction", [&] { conn.commit(); }, errors::NoTransaction,
         QStringLiteral("Não há transacção aberta")},
    };
    for (const auto &c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << c.site << ": nothing raised";
        } catch (const Error &e) {
            EXPECT_EQ(e.number(), int(c.number)) << c.site;
            EXPECT_EQ(e.description(), c.description) << c.site;
        }
    }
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
        {errors::RowChanged, int(0x80040E38u)},
        {errors::RowDeleted, int(0x80040E23u)},
        {errors::InvalidPassPhrase, int(0x80090003u)},
        {errors::UnreadableArchive, int(0x80070570u)},
        {errors::ArchiveNotMade, int(0x80070052u)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.named, c.value);

    // The program's own conditions: negative as status codes are, so no
    // native number of the drivers (positive) and none of the error
    // reporter's own table is the same.
    const int reporterNumbers[] = {53,
                                   75,
                                   76,
                                   91,
                                   94,
                                   1002,
                                   3021,
                                   3219,
                                   3265,
                                   3709,
                                   int(0x80020005u),
                                   int(0x80004005u),
                                   int(0x80040E14u),
                                   int(0x80040E37u),
                                   int(0x80040E21u),
                                   int(0x80040E4Du),
                                   int(0x8004D013u)};
    for (const errors::Number own : {errors::RowChanged, errors::RowDeleted, errors::InvalidPassPhrase,
                                     errors::UnreadableArchive, errors::ArchiveNotMade, errors::NoTransaction}) {
        EXPECT_LT(own, 0);
        for (const int reporter : reporterNumbers)
            EXPECT_NE(int(own), reporter);
    }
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

    // A name the description already quotes is said once; another name stays.
    const struct {
        const char *description, *detail, *shown;
    } named[] = {
        {"A pasta \"/a/b\" não existe.", "\"/a/b\": No such file or directory",
         "A pasta \"/a/b\" não existe. (No such file or directory)"},
        {"A pasta \"/a/b\" não existe.", "\"/a/c\": No such file or directory",
         "A pasta \"/a/b\" não existe. (\"/a/c\": No such file or directory)"},
        {"A pasta \"/a/b\" não existe.", "\"/a\": x", "A pasta \"/a/b\" não existe. (\"/a\": x)"},
        {"Sem nome", "\"/a/b\": Permission denied", "Sem nome (\"/a/b\": Permission denied)"},
        {"O ficheiro \"\" falta", "\"\": x", "O ficheiro \"\" falta (\"\": x)"},
    };
    for (const auto &c : named)
        EXPECT_EQ(errors::withDetail(QString::fromUtf8(c.description), QString::fromUtf8(c.detail)),
                  QString::fromUtf8(c.shown))
            << c.detail;
}
