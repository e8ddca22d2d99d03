// INSERT and UPDATE texts, their bound forms, RunSQL and GetFieldValue.

#include "common/data/sqlbuilders.h"
#include "common/text/currency.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "support/dbfixture.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QPoint>
#include <gtest/gtest.h>

using namespace zp;

namespace {

// Shorthands for the two dialects whose literal spellings the cases below compare side by side.
const db::Dialect &sqlServer() { return db::dialectFor(db::DatabaseType::SqlServer); }
const db::Dialect &sqlite() { return db::dialectFor(db::DatabaseType::Sqlite); }

// Sets a locale whose decimal separator is "," while alive.
class CommaLocale {
public:
    // The current default is captured before the switch so the destructor can put it back;
    // otherwise later tests in the same process would keep formatting numbers with a comma.
    CommaLocale() : m_old(QLocale()) { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Portugal)); }
    ~CommaLocale() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

} // namespace

// Index 0 of both lists is a placeholder that the builders skip, so only A and B appear: 5 goes in
// bare and 'x' quoted, joined by " , " in the INSERT and by plain commas in the SET list.
TEST(DataBuilders, TheTextsOfThePart) {
    QVariantList values{QVariant(), 5, QStringLiteral("x")};
    const QStringList columns{QString(), QStringLiteral("A"), QStringLiteral("B")};
    // The INSERT builder trims the blanks around " T " down to T.
    EXPECT_EQ(Tessun::InsertSQL(QStringLiteral(" T "), columns, values),
              QStringLiteral("INSERT INTO T (A,B) VALUES (5 , 'x' )"));
    // The where clause is appended verbatim after one space, so its wording and content are the
    // caller's.
    EXPECT_EQ(Tessun::UpdateSQL(QStringLiteral("T"), columns, values, QStringLiteral("where NumRegisto=3")),
              QStringLiteral("UPDATE T SET A=5,B='x' where NumRegisto=3"));
    // Unlike InsertSQL, the UPDATE text keeps the table name as given, so the leading blank yields
    // two spaces after UPDATE.
    EXPECT_EQ(Tessun::UpdateSQL(QStringLiteral(" T"), columns, values, QStringLiteral("where X=1")),
              QStringLiteral("UPDATE  T SET A=5,B='x' where X=1"));
}

TEST(DataBuilders, ValuesToLiterals) {
    // With a comma decimal separator active, 1234.5 formatted through the locale would read
    // 1234,5; the expected texts show that literals do not follow the default locale.
    CommaLocale comma;
    struct Case {
        const char *what;
        QVariant value;
        QString sqlServerText;
        QString sqliteText;
    };
    // One timestamp, reused so that the date-only and date-and-time cases share the same day.
    const QDateTime stamp(QDate(2026, 3, 7), QTime(9, 5, 4));
    // The dialects differ only in dates: SQL Server gets the compact 20260307 and a T between date
    // and time, SQLite gets dashes and a blank. A 64-bit whole number is written in full.
    // Currency::fromRaw(-12345) must print as -1.2345, so the raw value counts ten-thousandths,
    // and a whole Currency(7) still shows four decimals. A typed null, an invalid QVariant and
    // invalid dates all become NULL.
    const Case cases[] = {
        {"apostrophe doubled", QStringLiteral("D'Ávila"), "'D''Ávila'", "'D''Ávila'"},
        {"fraction with a comma locale", 1234.5, "1234.5", "1234.5"},
        {"negative whole number", -42, "-42", "-42"},
        {"big whole number", qint64(9000000000LL), "9000000000", "9000000000"},
        {"currency keeps four decimals", QVariant::fromValue(Currency::fromRaw(-12345)), "-1.2345", "-1.2345"},
        {"currency whole", QVariant::fromValue(Currency(7)), "7.0000", "7.0000"},
        {"date", QDate(2026, 3, 7), "'20260307'", "'2026-03-07'"},
        {"date and time", stamp, "'2026-03-07T09:05:04'", "'2026-03-07 09:05:04'"},
        {"true", true, "-1", "-1"},
        {"false", false, "0", "0"},
        {"null", QVariant(QMetaType::fromType<QString>()), "NULL", "NULL"},
        {"empty", QVariant(), "NULL", "NULL"},
        {"empty date", QDate(), "NULL", "NULL"},
        {"empty date and time", QDateTime(), "NULL", "NULL"},
    };
    for (const Case &c : cases) {
        // Each case is checked against both dialects; the what text labels any failure.
        EXPECT_EQ(data::sqlLiteral(c.value, sqlServer()), c.sqlServerText) << c.what;
        EXPECT_EQ(data::sqlLiteral(c.value, sqlite()), c.sqliteText) << c.what;
    }
}

TEST(DataBuilders, BadKindsAndListsRaise) {
    const QStringList columns{QString(), QStringLiteral("A")};
    // Byte arrays and points have no literal form and raise TypeMismatch; a string holding a NUL,
    // or columns and values of different lengths, raise InvalidProcedureCall.
    struct Case {
        const char *what;
        QStringList columns;
        QVariant value;
        int number;
    } const cases[] = {
        {"bytes", columns, QByteArray("ab"), errors::TypeMismatch},
        {"a point", columns, QPoint(1, 2), errors::TypeMismatch},
        {"text with NUL", columns, QString(QStringLiteral("a") + QChar(0)), errors::InvalidProcedureCall},
        {"unequal lists", {QString(), QStringLiteral("A"), QStringLiteral("B")}, 1, errors::InvalidProcedureCall},
    };
    for (const Case &c : cases) {
        // A fresh two-entry list for each case, since the builders may rewrite the list they are
        // given; only the last case has three columns, which is what makes its lists unequal.
        QVariantList values{QVariant(), c.value};
        try {
            Tessun::InsertSQL(QStringLiteral("T"), c.columns, values);
            // Reached only when the builder returned without throwing.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error &e) {
            EXPECT_EQ(e.number(), c.number) << c.what;
        }
        try {
            // UpdateSQL must refuse the same inputs with the same error number.
            Tessun::UpdateSQL(QStringLiteral("T"), c.columns, values, QStringLiteral("where X=1"));
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error &e) {
            EXPECT_EQ(e.number(), c.number) << c.what;
        }
    }
}

// The values list is taken by non-const reference: besides writing -1 and 0 into the text,
// InsertSQL replaces the booleans in the list with ints of those values, which the type check on
// entry 1 confirms.
TEST(DataBuilders, BooleansAreWrittenBack) {
    QVariantList values{QVariant(), true, false};
    const QStringList columns{QString(), QStringLiteral("A"), QStringLiteral("B")};
    EXPECT_EQ(Tessun::InsertSQL(QStringLiteral("T"), columns, values),
              QStringLiteral("INSERT INTO T (A,B) VALUES (-1 , 0 )"));
    EXPECT_EQ(values.at(1), QVariant(-1));
    EXPECT_EQ(values.at(2), QVariant(0));
    EXPECT_EQ(values.at(1).typeId(), QMetaType::Int);
}

// Each parameterised test gets its own database from DbPathFixture, with Pessoas created before
// the test body runs.
class DataBuildersDb : public zp::test::DbPathFixture {
protected:
    void SetUp() override {
        db.run({QStringLiteral("create table Pessoas (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "Nome varchar(50) null, Activo int null, Valor numeric(18,4) null)")});
    }
};

// The bound forms put ? in the text and carry the values in a list, so the accents and the
// apostrophe reach the database without doubling; true is still stored as -1.
TEST_P(DataBuildersDb, BoundFormsRoundTripAccents) {
    db::Connection conn = db.open();
    const QStringList columns{QString(), QStringLiteral("Nome"), QStringLiteral("Activo")};
    QVariantList values{QVariant(), QStringLiteral("João d'Ávila ç€"), true};
    const data::BoundStatement insert = Tessun::InsertStatement(QStringLiteral("Pessoas"), columns, values);
    EXPECT_EQ(insert.sql, QStringLiteral("INSERT INTO Pessoas (Nome,Activo) VALUES (? , ?)"));
    conn.execute(insert.sql, insert.values);
    EXPECT_EQ(conn.scalar(QStringLiteral("select Nome from Pessoas")).toString(), QStringLiteral("João d'Ávila ç€"));
    EXPECT_EQ(conn.scalar(QStringLiteral("select Activo from Pessoas")).toInt(), -1);

    QVariantList changed{QVariant(), QStringLiteral("Inês"), false};
    // The where parameters follow the SET values in update.values, in the order Nome, Activo, then
    // the where value; execute returns the count of changed rows, here the single row inserted
    // above.
    const data::BoundStatement update =
        Tessun::UpdateStatement(QStringLiteral("Pessoas"), columns, changed, QStringLiteral("where Nome = ?"),
                                {QStringLiteral("João d'Ávila ç€")});
    EXPECT_EQ(update.sql, QStringLiteral("UPDATE Pessoas SET Nome=?,Activo=? where Nome = ?"));
    EXPECT_EQ(conn.execute(update.sql, update.values), 1);
    EXPECT_EQ(conn.scalar(QStringLiteral("select Nome from Pessoas")).toString(), QStringLiteral("Inês"));

    // A table name holding a semicolon and blanks is refused with an Error before any statement is
    // built.
    QVariantList one{QVariant(), 1};
    EXPECT_THROW(
        Tessun::InsertStatement(QStringLiteral("Pessoas; drop table x"), {QString(), QStringLiteral("Nome")}, one),
        Error);
}

// Rows are numbered in insert order: 1 through literal SQL and 2 through the bound form, both with
// empty dates, then 3 with real dates.
TEST_P(DataBuildersDb, EmptyDatesAreStoredAsNull) {
    db.run({QStringLiteral("create table Datas (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, Dia datetime null, "
                           "Hora datetime null)")});
    db::Connection conn = db.open();
    const QStringList columns{QString(), QStringLiteral("Dia"), QStringLiteral("Hora")};
    // Counts the rows whose two date columns are both null, narrowed by the condition appended
    // after "and".
    const auto nulls = [&](const QString &where) {
        return conn.scalar(QStringLiteral("select count(*) from Datas where Dia is null and Hora is null and ") + where)
            .toInt();
    };
    // The literal builders take the connection's own dialect, so their date spellings suit the
    // path under test.
    const db::Dialect &dialect = conn.dialect();
    QVariantList empty{QVariant(), QDate(), QDateTime()};
    conn.execute(Tessun::InsertSQL(QStringLiteral("Datas"), columns, empty, dialect));
    const data::BoundStatement bound = Tessun::InsertStatement(QStringLiteral("Datas"), columns, empty);
    conn.execute(bound.sql, bound.values);
    EXPECT_EQ(nulls(QStringLiteral("1=1")), 2);

    QVariantList dated{QVariant(), QDate(2026, 3, 7), QDateTime(QDate(2026, 3, 7), QTime(9, 5))};
    conn.execute(Tessun::InsertSQL(QStringLiteral("Datas"), columns, dated, dialect));
    // Row 3 holds dates, so the count stays at the two empty rows.
    EXPECT_EQ(nulls(QStringLiteral("1=1")), 2);
    // Writing empty dates over row 3 with literal SQL makes it null again.
    conn.execute(
        Tessun::UpdateSQL(QStringLiteral("Datas"), columns, empty, QStringLiteral("where NumRegisto=3"), dialect));
    EXPECT_EQ(nulls(QStringLiteral("NumRegisto=3")), 1);
    // Row 1 is given dates and then cleared through the bound form, which must leave it null
    // rather than an empty text; the last check finds no Dia stored as ''.
    const data::BoundStatement update =
        Tessun::UpdateStatement(QStringLiteral("Datas"), columns, dated, QStringLiteral("where NumRegisto=?"), {1});
    conn.execute(update.sql, update.values);
    const data::BoundStatement clear =
        Tessun::UpdateStatement(QStringLiteral("Datas"), columns, empty, QStringLiteral("where NumRegisto=?"), {1});
    conn.execute(clear.sql, clear.values);
    EXPECT_EQ(nulls(QStringLiteral("NumRegisto=1")), 1);
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from Datas where Dia = ''")).toInt(), 0);
}

TEST(DataBuildersSqlServer, EmptyDatesAreBoundAsNullDates) {
    // SQL Server refuses a null of another type (VARBINARY) for a date column.
    zp::test::FakeTdsServer server(zp::test::FakeTdsServer::Logins::Accepted);
    // A zero port stops the test before it tries to connect.
    ASSERT_NE(server.port(), 0);
    db::ConnectionOptions o = zp::test::FakeTdsServer::loginOptions(server.port());
    db::Connection conn;
    conn.open(o);
    QVariantList empty{QVariant(), QDate(), QDateTime()};
    const data::BoundStatement bound = Tessun::InsertStatement(
        QStringLiteral("Datas"), {QString(), QStringLiteral("Dia"), QStringLiteral("Hora")}, empty);
    conn.execute(bound.sql, bound.values);
    conn.close();
    bool seen = false;
    // Only the INSERT is inspected; the login and any other requests are skipped.
    for (const auto &request : server.requests()) {
        if (!request.text.startsWith(QStringLiteral("INSERT INTO Datas")))
            continue;
        seen = true;
        ASSERT_GE(request.params.size(), 2);
        // The values are bound in column order, so Dia and Hora are the last two parameters.
        const auto &dia = request.params[request.params.size() - 2];
        const auto &hora = request.params.last();
        EXPECT_TRUE(dia.isNull);
        EXPECT_EQ(dia.type, 0x28); // date
        EXPECT_TRUE(hora.isNull);
        EXPECT_EQ(hora.type, 0x2a); // datetime2
    }
    // Without this, a request list lacking the INSERT would pass every check above unseen.
    EXPECT_TRUE(seen);
}

// RunSQL reports a failure by returning false and showing a box instead of throwing; DialogScript
// collects the boxes shown while it lives, and the checks below read them.
TEST_P(DataBuildersDb, RunSqlShowsTheErrorInABox) {
    db::Connection conn = db.open();
    EXPECT_TRUE(Tessun::RunSQL(conn, QStringLiteral("insert into Pessoas (Nome) values (?)"), {QStringLiteral("A")}));
    {
        ui::DialogScript script;
        EXPECT_FALSE(Tessun::RunSQL(conn, QStringLiteral("insert into NaoExiste (Nome) values ('x')")));
        ASSERT_EQ(script.shown().size(), 1u);
        const ui::ShownBox &box = script.shown().front();
        EXPECT_EQ(box.style, ui::mb::OKOnly);
        EXPECT_EQ(box.title, ui::applicationTitle());
        // The box text starts with the error number, ended by a carriage return, and also names
        // the missing table.
        EXPECT_EQ(box.text.section(u'\r', 0, 0), QString::number(db::errnum::MissingObject));
        EXPECT_TRUE(box.text.contains(QLatin1String("NaoExiste"))) << box.text.toStdString();
    }
    // A failed statement leaves the connection open and does not undo the row inserted before it.
    EXPECT_TRUE(conn.isOpen());
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from Pessoas")).toInt(), 1);
}

// GetFieldValue has three outcomes: the field's value, an invalid QVariant when no row matches,
// and a valid but null QVariant for a null column. A missing table or an unknown field also gives
// the valid null, so a failure reads like a null column yet stays distinct from no row.
TEST_P(DataBuildersDb, GetFieldValueTellsEmptyFromNull) {
    db.exec(QStringLiteral("insert into Pessoas (Nome, Valor) values (?, null)"), {QStringLiteral("Rui")});
    db::Connection conn = db.open();
    const QString sql = QStringLiteral("select Nome, Valor from Pessoas where Nome = ?");
    EXPECT_EQ(Tessun::GetFieldValue(conn, sql, QStringLiteral("Nome"), {QStringLiteral("Rui")}).toString(),
              QStringLiteral("Rui"));
    const QVariant none = Tessun::GetFieldValue(conn, sql, QStringLiteral("Nome"), {QStringLiteral("Ana")});
    EXPECT_FALSE(none.isValid()) << "no row: empty";
    const QVariant nullValue = Tessun::GetFieldValue(conn, sql, QStringLiteral("Valor"), {QStringLiteral("Rui")});
    EXPECT_TRUE(nullValue.isValid() && nullValue.isNull()) << "null column: Null";
    for (const auto &[query, field] : {std::pair{QStringLiteral("select Nome from NaoExiste"), QStringLiteral("Nome")},
                                       std::pair{sql, QStringLiteral("Outro")}}) {
        const QVariant failed = Tessun::GetFieldValue(conn, query, field, {QStringLiteral("Rui")});
        EXPECT_TRUE(failed.isValid() && failed.isNull()) << "failure: Null";
    }
}

// Each TEST_P above runs once against SQLite directly and once through ODBC, named by dbPathName.
INSTANTIATE_TEST_SUITE_P(Paths, DataBuildersDb, ::testing::Values(zp::test::DbPath::Sqlite, zp::test::DbPath::Odbc),
                         zp::test::dbPathName);
