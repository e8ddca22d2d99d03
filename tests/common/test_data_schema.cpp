// Table and index scripts: the builders against their known texts, and a
// SQLite table read from its catalogue (directly and through ODBC) giving the
// same T-SQL; the dialect texts the data members send to SQL Server.

#include "common/data/schemascripts.h"
#include "platform/db/dialect.h"
#include "platform/error.h"
#include "support/dbfixture.h"

#include <gtest/gtest.h>

using namespace zp;
using data::CatalogColumn;
using data::CatalogIndex;

namespace {

// The exact T-SQL text, irregular spacing included, that both the builder and the catalogue
// reading must give byte for byte.
const QString kGoldenTable = QStringLiteral(
    "CREATE TABLE [T] ([NumRegisto] [numeric](18, 0) IDENTITY (1, 1) NOT NULL ,[A]  [varchar]  (50) NULL ,"
    "[B]  [numeric]  (18,2)  , CONSTRAINT [PRK_T] PRIMARY KEY  NONCLUSTERED ([NumRegisto])  ON [PRIMARY]) "
    "ON [PRIMARY]");
// Each index statement ends with a carriage return and line feed.
const QString kGoldenIndex = QStringLiteral("Create  UNIQUE INDEX [IDX_A] ON [dbo].[T] ( [A] ,[B])  ON [PRIMARY] \r\n");

struct TableCase {
    const char *what;
    QList<CatalogColumn> columns;
    QString expected;
};

} // namespace

// A CatalogColumn reads here as name, type, length or precision, scale and nullable. A type
// holding identity becomes the [numeric](18, 0) IDENTITY key named after its column and used in
// the PRK_ constraint; nvarchar and ntext come out as varchar and text; a column that is not
// nullable gets no NULL text. Without an identity column a NumRegisto key is added first.
TEST(DataSchemaScripts, TableScriptsMatchTheirTexts) {
    const TableCase cases[] = {
        {"key NumRegisto, varchar and numeric",
         {{"NumRegisto", "numeric() identity", "18", "0", false},
          {"A", "varchar", "50", "", true},
          {"B", "numeric", "18", "2", false}},
         kGoldenTable},
        {"key ID; nvarchar, ntext and int; not nullable has no text",
         {{"ID", "int identity", "10", "0", false},
          {"N", "nvarchar", "30", "", true},
          {"M", "ntext", "1073741823", "", true},
          {"I", "int", "10", "0", false}},
         "CREATE TABLE [U] ([ID] [numeric](18, 0) IDENTITY (1, 1) NOT NULL ,[N]  [varchar]  (30) NULL ,"
         "[M]  [text] NULL ,[I]  [int]  , CONSTRAINT [PRK_U] PRIMARY KEY  NONCLUSTERED ([ID])  ON [PRIMARY]) "
         "ON [PRIMARY]"},
        {"no key column: NumRegisto; (max) column",
         {{"C", "varchar", "max", "", true}},
         "CREATE TABLE [V] ([NumRegisto] [numeric](18, 0) IDENTITY (1, 1) NOT NULL ,[C]  [varchar]  (max) NULL "
         " , CONSTRAINT [PRK_V] PRIMARY KEY  NONCLUSTERED ([NumRegisto])  ON [PRIMARY]) ON [PRIMARY]"},
    };
    const QString tables[] = {QStringLiteral("T"), QStringLiteral("U"), QStringLiteral("V")};
    // The three cases go with tables T, U and V, in that order.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(data::scriptTable(tables[i], cases[i].columns), cases[i].expected) << cases[i].what;
    // No columns means the table is unknown, which gives an empty script.
    EXPECT_EQ(data::scriptTable(QStringLiteral("X"), {}), QString()) << "unknown table";
}

TEST(DataSchemaScripts, IndexScriptsLeaveOutTheKeyAlone) {
    // A CatalogIndex reads as name, key list and description. Unique in the description adds
    // UNIQUE, primary key leaves the index out, and clustered still writes a plain INDEX; keys are
    // split at commas and bracketed one by one.
    const QList<CatalogIndex> indexes{
        {"IDX_A", "A, B", "nonclustered, unique located on PRIMARY"},
        {"PRK_T", "NumRegisto", "nonclustered, unique, primary key located on PRIMARY"},
        {"IDX_K", "NumRegisto, A", "clustered located on PRIMARY"},
    };
    EXPECT_EQ(data::scriptIndexes(QStringLiteral("T"), indexes),
              kGoldenIndex +
                  QStringLiteral("Create INDEX [IDX_K] ON [dbo].[T] ( [NumRegisto] ,[A])  ON [PRIMARY] \r\n"));
    // An empty index list gives an empty text.
    EXPECT_EQ(data::scriptIndexes(QStringLiteral("T"), {}), QString());
}

TEST(DataSchemaScripts, NamesCannotCloseTheirBrackets) {
    // A "]" is doubled wherever a name goes inside [ ].
    EXPECT_EQ(
        data::scriptTable(QStringLiteral("T"), {{"A] int); DROP TABLE Y; --", "varchar", "9", "", true},
                                                {"Preço Unit", "money]x", "", "", false}}),
        QStringLiteral("CREATE TABLE [T] ([NumRegisto] [numeric](18, 0) IDENTITY (1, 1) NOT NULL ,"
                       "[A]] int); DROP TABLE Y; --]  [varchar]  (9) NULL ,[Preço Unit]  [money]]x]  , "
                       "CONSTRAINT [PRK_T] PRIMARY KEY  NONCLUSTERED ([NumRegisto])  ON [PRIMARY]) ON [PRIMARY]"));
    EXPECT_EQ(data::scriptIndexes(QStringLiteral("T"), {{"IX]", "A], B", "nonclustered located on PRIMARY"}}),
              QStringLiteral("Create INDEX [IX]]] ON [dbo].[T] ( [A]]] ,[B])  ON [PRIMARY] \r\n"));

    // The table name is checked as the other builders check it.
    for (const QString &table :
         {QStringLiteral("T] ([x] int); DROP TABLE Y; --"), QStringLiteral("Preço Unit"), QString()}) {
        // Table names are refused rather than escaped: a bracket, a blank with an accent, or an
        // empty name each raise InvalidProcedureCall from both builders, though such column names
        // pass.
        for (int builder = 0; builder < 2; ++builder) {
            try {
                if (builder == 0)
                    data::scriptTable(table, {{"A", "int", "10", "0", true}});
                else
                    data::scriptIndexes(table, {{"IX", "A", "nonclustered located on PRIMARY"}});
                ADD_FAILURE() << table.toStdString() << ": no refusal";
            } catch (const Error &e) {
                EXPECT_EQ(e.number(), errors::InvalidProcedureCall) << table.toStdString();
            }
        }
    }
}

TEST(DataSchemaScripts, SqlServerDialectTexts) {
    // SQL Server reads columns and indexes through system procedures with the table name as a
    // bound parameter, and its long-value setup raises TEXTSIZE to 2147483647.
    const db::Dialect &d = db::dialectFor(db::DatabaseType::SqlServer);
    EXPECT_EQ(d.tableColumns(), QStringLiteral("exec sp_columns @table_name = ?"));
    EXPECT_EQ(d.tableIndexes(), QStringLiteral("exec sp_helpindex @objname = ?"));
    EXPECT_EQ(d.longValueSetup(), QStringLiteral("SET TEXTSIZE 2147483647"));
    EXPECT_EQ(d.updateFirstRow(QStringLiteral("[Docs]"), QStringLiteral("[Doc]"), QStringLiteral("Codigo = ?")),
              QStringLiteral("UPDATE TOP (1) [Docs] SET [Doc] = ? WHERE Codigo = ?"));
    // SQLite has no UPDATE TOP, so the first matching row is picked by rowid in a subquery with
    // LIMIT 1; it needs no long-value setup.
    const db::Dialect &s = db::dialectFor(db::DatabaseType::Sqlite);
    EXPECT_EQ(s.updateFirstRow(QStringLiteral("\"Docs\""), QStringLiteral("\"Doc\""), QStringLiteral("Codigo = ?")),
              QStringLiteral("UPDATE \"Docs\" SET \"Doc\" = ? WHERE rowid = (SELECT rowid FROM \"Docs\" WHERE "
                             "Codigo = ? LIMIT 1)"));
    EXPECT_TRUE(s.longValueSetup().isEmpty());
}

class DataSchemaCatalogue : public zp::test::DbPathFixture {};

// The SQLite INTEGER PRIMARY KEY AUTOINCREMENT is read back as the identity key and the not-null B
// without NULL, so the script equals kGoldenTable; IDX_N covers NumRegisto alone and is left out,
// so only IDX_A is scripted.
TEST_P(DataSchemaCatalogue, ASqliteTableScriptsToTheSameText) {
    db.run({QStringLiteral("create table T (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, A varchar(50) null, "
                           "B numeric(18,2) not null)"),
            QStringLiteral("create unique index IDX_A on T (A, B)"),
            QStringLiteral("create index IDX_N on T (NumRegisto)")});
    db::Connection conn = db.open();
    EXPECT_EQ(Gerex::GetScripTABELA_str(conn, QStringLiteral("T")), kGoldenTable);
    EXPECT_EQ(Gerex::GetScripINDEXADOS_str(conn, QStringLiteral("T")), kGoldenIndex);
    // A missing table gives empty texts, while a name with a bracket raises.
    EXPECT_EQ(Gerex::GetScripTABELA_str(conn, QStringLiteral("NaoExiste")), QString());
    EXPECT_EQ(Gerex::GetScripINDEXADOS_str(conn, QStringLiteral("NaoExiste")), QString());
    EXPECT_THROW(Gerex::GetScripTABELA_str(conn, QStringLiteral("T]")), Error);
    EXPECT_THROW(Gerex::GetScripINDEXADOS_str(conn, QStringLiteral("T]")), Error);
}

INSTANTIATE_TEST_SUITE_P(Paths, DataSchemaCatalogue,
                         ::testing::Values(zp::test::DbPath::Sqlite, zp::test::DbPath::Odbc), zp::test::dbPathName);
