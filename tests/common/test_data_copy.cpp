// Copying a table between two databases and cleaning its Null values.

#include "common/data/tablecopy.h"
#include "support/dbfixture.h"

#include <QProgressBar>
#include <gtest/gtest.h>

using namespace zp;
using zp::test::DbPath;
using zp::test::TempDatabase;

namespace {

// Source and target both use this schema; it covers a whole number, short text, a decimal, long
// text, a blob and the CONFPASSA column, which the null cleaning below treats apart.
const QString kCreate = QStringLiteral("create table Artigos (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, "
                                       "Codigo varchar(10) null, X int null, Preco numeric(18,2) null, "
                                       "Notas text null, Foto blob null, CONFPASSA varchar(5) null)");

class DataCopy : public zp::test::DbPathFixture {
protected:
    void SetUp() override {
        // Five rows, A1 to A5, with X = i % 2 so that rows 1, 3 and 5 have X = 1, and Preco 1.25
        // times the row number.
        db.run({kCreate});
        for (int i = 1; i <= 5; ++i)
            db.exec(QStringLiteral("insert into Artigos (Codigo, X, Preco, Notas) values (?, ?, ?, ?)"),
                    {QStringLiteral("A%1").arg(i), i % 2, i * 1.25, QStringLiteral("nota é %1").arg(i)});
    }
};

} // namespace

// The target already holds 'existente' at key 1, so the copied rows must take new keys 2 to 4
// rather than their source keys 1, 3 and 5.
TEST_P(DataCopy, CopiesTheChosenRowsWithNewKeys) {
    TempDatabase target(GetParam());
    target.run({kCreate, QStringLiteral("insert into Artigos (Codigo) values ('existente')")});
    db::Connection source = db.open();
    db::Connection destination = target.open();
    QProgressBar bar;
    // The where clause with {1} chooses A1, A3 and A5.
    EXPECT_TRUE(Gerex::Transfere_Tabelas(QStringLiteral("Artigos"), QStringLiteral("where X=?"), source, destination,
                                         &bar, {1}));
    // The bar's maximum is the source table's full count plus one, 5 + 1 = 6, whatever the filter,
    // and its value is back at 0 afterwards.
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(bar.maximum(), 6) << "count of the whole source plus one";
    EXPECT_EQ(target.scalar(QStringLiteral("select count(*) from Artigos")).toInt(), 4);
    EXPECT_EQ(target
                  .scalar(QStringLiteral("select group_concat(Codigo || '=' || NumRegisto, ',') from "
                                         "(select Codigo, NumRegisto from Artigos order by NumRegisto)"))
                  .toString(),
              QStringLiteral("existente=1,A1=2,A3=3,A5=4"));
    EXPECT_EQ(target.scalar(QStringLiteral("select Notas from Artigos where Codigo = 'A3'")).toString(),
              QStringLiteral("nota é 3"));
}

// Livre has no NumRegisto, so the bar's maximum starts below the three rows copied and must be
// raised as they arrive.
TEST_P(DataCopy, TheBarGrowsWhenRowsOutrunTheCount) {
    TempDatabase target(GetParam());
    // A table without NumRegisto counts 0.
    db.run({QStringLiteral("create table Livre (Nome varchar(10) null)"),
            QStringLiteral("insert into Livre values ('a')"), QStringLiteral("insert into Livre values ('b')"),
            QStringLiteral("insert into Livre values ('c')")});
    target.run({QStringLiteral("create table Livre (Nome varchar(10) null)")});
    db::Connection source = db.open();
    db::Connection destination = target.open();
    QProgressBar bar;
    int highest = 0;
    // Checks at every change that the value never passes the maximum in force at that moment, and
    // records the highest value seen.
    QObject::connect(&bar, &QProgressBar::valueChanged, [&](int v) {
        highest = std::max(highest, v);
        EXPECT_LE(v, bar.maximum());
    });
    EXPECT_TRUE(Gerex::Transfere_Tabelas(QStringLiteral("Livre"), QString(), source, destination, &bar));
    EXPECT_EQ(highest, 3);
    EXPECT_EQ(target.scalar(QStringLiteral("select count(*) from Livre")).toInt(), 3);
}

// The target's Artigos lacks X, Preco, Notas, Foto and CONFPASSA, and has a column Novo that the
// source lacks.
TEST_P(DataCopy, ASourceWithoutADestinationColumnRaises) {
    TempDatabase target(GetParam());
    target.run({QStringLiteral("create table Artigos (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "Codigo varchar(10) null, Novo int null)")});
    db::Connection source = db.open();
    db::Connection destination = target.open();
    // The mismatch raises before any row is written, as the zero count below shows; a null bar is
    // accepted.
    EXPECT_THROW(Gerex::Transfere_Tabelas(QStringLiteral("Artigos"), QString(), source, destination, nullptr), Error);
    EXPECT_EQ(target.scalar(QStringLiteral("select count(*) from Artigos")).toInt(), 0);
    // A missing source table raises as well.
    EXPECT_THROW(Gerex::Transfere_Tabelas(QStringLiteral("NaoExiste"), QString(), source, destination, nullptr), Error);
}

TEST_P(DataCopy, NullCleaningOfOneRowAndOfAll) {
    // Row 6 gets every column null; row 7 is given its key explicitly and is all null too.
    db.exec(QStringLiteral("insert into Artigos (Codigo) values (null)"));
    db.exec(QStringLiteral("insert into Artigos (NumRegisto) values (7)"));
    db::Connection conn = db.open();
    // Prints one row with <null> for each null column; typeof gives null for an empty Foto.
    const QString row7 = QStringLiteral("select coalesce(Codigo,'<null>') || '|' || coalesce(X,'<null>') || '|' || "
                                        "coalesce(Preco,'<null>') || '|' || coalesce(Notas,'<null>') || '|' || "
                                        "coalesce(typeof(Foto),'') || '|' || coalesce(CONFPASSA,'<null>') "
                                        "from Artigos where NumRegisto = ?");
    // With key 7, row 7 is cleaned although its X is null and not 99, so the extra condition does
    // not hold back a keyed row. Numbers become 0 and texts empty, while Foto and CONFPASSA stay
    // null.
    Gerex::LimpaCamposNulos(conn, QStringLiteral("Artigos"), 7, QStringLiteral("and X = 99"));
    EXPECT_EQ(db.scalar(row7, {7}).toString(), QStringLiteral("|0|0||null|<null>"))
        << "numbers 0, texts empty, blob and CONFPASSA left";
    EXPECT_EQ(db.scalar(row7, {6}).toString(), QStringLiteral("<null>|<null>|<null>|<null>|null|<null>"))
        << "other rows untouched";

    // Key 0 addresses the whole table, narrowed here by Codigo = 'x', which matches no row, so row
    // 6 stays null.
    Gerex::LimpaCamposNulos(conn, QStringLiteral("Artigos"), 0, QStringLiteral("and Codigo = ?"),
                            {QStringLiteral("x")});
    EXPECT_EQ(db.scalar(row7, {6}).toString(), QStringLiteral("<null>|<null>|<null>|<null>|null|<null>"));

    // Key 0 with no condition cleans every row, and all seven Foto values stay null.
    Gerex::LimpaCamposNulos(conn, QStringLiteral("Artigos"), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Artigos where Codigo is null or X is null or "
                                       "Preco is null or Notas is null"))
                  .toInt(),
              0);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Artigos where Foto is null")).toInt(), 7);

    // Failures are ignored.
    Gerex::LimpaCamposNulos(conn, QStringLiteral("NaoExiste"), 0);
    // A default Connection is not open; the call must return quietly, like the one on a missing
    // table.
    db::Connection closed;
    Gerex::LimpaCamposNulos(closed, QStringLiteral("Artigos"), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, DataCopy, ::testing::Values(DbPath::Sqlite, DbPath::Odbc), zp::test::dbPathName);
