// Dialect texts (golden T-SQL for SQL Server, which cannot run here), the
// error-number table, column types and the identifier check.

#include "platform/db/dialect.h"
#include "platform/db/errors.h"
#include "platform/db/identifier.h"

#include <gtest/gtest.h>

using namespace zp::db;

// The SQL Server texts are compared character for character, spaces and case included, since no
// server here can accept or reject them; any change to one of them shows up as a failure here.
TEST(DbDialect, SqlServerKeepsItsTSql) {
    const Dialect &d = dialectFor(DatabaseType::SqlServer);
    // The expected hint has a space on each side, and SQLite's counterpart is a single space, so
    // either text can sit between a table name and the next word of a statement.
    EXPECT_EQ(d.noLock(), " with (nolock) ");
    // The T-SQL "alias=expression" form; the SQLite dialect gives "expression as alias" for the
    // same two arguments.
    EXPECT_EQ(d.aliased("Count(T.C)", "TotReg"), "TotReg=Count(T.C)");
    // The column type text is passed through untouched, including the space inside "varchar (50)".
    EXPECT_EQ(d.addColumn("ClientesBVX", "Descricao", "varchar (50) null"),
              " Alter Table ClientesBVX add Descricao varchar (50) null");
    EXPECT_EQ(d.alterColumn("FicheirosRecebe", "NumDocumento", "varchar (14) null"),
              " alter table FicheirosRecebe ALTER COLUMN NumDocumento varchar (14) null");
    // Catalogue questions take the object's name as a bound ? rather than in the statement text.
    EXPECT_EQ(d.tableExists(), "exec sp_tables @table_name = ?");
    EXPECT_EQ(d.loginExists(), "select name from sys.server_principals where name = ?");
    EXPECT_EQ(d.detachDatabase(), "exec sp_detach_db @dbname = ?");
    // The aliases type_name, char_length, nullable, num_precision and num_scale give the five
    // values in the order Dialect::columnTypeFromRow takes them, as the catalogue test below feeds
    // them.
    EXPECT_EQ(d.columnInfo(),
              "select DATA_TYPE as type_name, CHARACTER_MAXIMUM_LENGTH as char_length, IS_NULLABLE as nullable, "
              "NUMERIC_PRECISION as num_precision, NUMERIC_SCALE as num_scale "
              "from INFORMATION_SCHEMA.COLUMNS where TABLE_NAME = ? and COLUMN_NAME = ?");
    EXPECT_EQ(d.identityColumn(), "numeric(18, 0) IDENTITY (1, 1) NOT NULL PRIMARY KEY");
    EXPECT_EQ(d.textEquals("Codigo"), "Codigo = ?");
    // top and limit are used together, so one statement text fits both dialects. Here top(1) gives
    // "top 1 " and limit(1) gives nothing; for SQLite it is the other way round.
    EXPECT_EQ("select " + d.top(1) + "Codigo from T" + d.limit(1), "select top 1 Codigo from T");
    // The closing bracket inside the name is doubled, so "a]b" becomes "[a]]b]" and cannot end the
    // quoted name early.
    EXPECT_EQ(d.quoteIdentifier("a]b"), "[a]]b]");
    EXPECT_EQ(d.currentDateTime(), "getdate()");
    EXPECT_EQ(d.lastIdentity(), "select @@IDENTITY");
    // The value is in milliseconds and is passed through as given.
    EXPECT_EQ(d.lockTimeout(5000), "SET LOCK_TIMEOUT 5000");
    // In T-SQL, SET LOCK_TIMEOUT 0 means not waiting at all, so zero cannot be sent as it is.
    EXPECT_EQ(d.lockTimeout(0), "SET LOCK_TIMEOUT -1"); // no limit
    // A cast to nvarchar(max) around the marker, with the value bound as bytes, lets a text
    // outside the server's code page reach an nvarchar column unchanged.
    EXPECT_EQ(d.unicodeParameter(), "cast(? as nvarchar(max))");
    // Two characters give four bytes, two per character with the low byte first, carried as a
    // QByteArray inside the QVariant.
    EXPECT_EQ(d.unicodeValue(QStringLiteral("ał")).toByteArray(), QByteArray("a\0\x42\x01", 4)); // UTF-16LE
    EXPECT_EQ(d.concatOperator(), "+");
    // TextKey holds the table, the long column, its type, the computed key column and the index
    // name, in the order the three expected texts below use them.
    const TextKey key{"Ficheiros", "Nome", "varchar(4000)", "ChaveNome", "IX_Ficheiros_ChaveNome"};
    // The long column gets a persisted checksum column beside it, and the next statement indexes
    // that column.
    EXPECT_EQ(d.addTextKey(key), "alter table Ficheiros add ChaveNome as checksum(Nome) persisted");
    EXPECT_EQ(d.indexTextKey(key), "create index IX_Ficheiros_ChaveNome on Ficheiros(ChaveNome)");
    // The checksum narrows the search through the index, and the plain equality after it rejects
    // rows whose checksums merely collide. The cast to the column's own type makes the bound text
    // hash as the stored one does.
    EXPECT_EQ(d.textKeyEquals(key), "checksum(Nome) = checksum(cast(? as varchar(4000))) and Nome = ?");
    // The value appears twice, once for each ? in the text above.
    EXPECT_EQ(d.textKeyValues(QStringLiteral("a")), QVariantList({QStringLiteral("a"), QStringLiteral("a")}));
    EXPECT_EQ(d.indexExists(), "select name from sys.indexes where object_id = object_id(?) and name = ?");
}

// Where SQL Server has a statement that SQLite has no counterpart for, the SQLite dialect returns
// an empty text rather than a statement.
TEST(DbDialect, SqliteGetsTheNearestEquivalent) {
    const Dialect &d = dialectFor(DatabaseType::Sqlite);
    EXPECT_EQ(d.noLock(), " ");
    EXPECT_EQ(d.aliased("Count(T.C)", "TotReg"), "Count(T.C) as TotReg");
    // SQLite's column types do not limit a text's length, so there is no statement to send.
    EXPECT_EQ(d.alterColumn("T", "C", "varchar (14) null"), ""); // nothing to widen
    EXPECT_EQ(d.loginExists(), "");
    EXPECT_EQ(d.identityColumn(), "INTEGER PRIMARY KEY AUTOINCREMENT");
    // This is the same assembled statement as in the SQL Server test. Here top(1) gives nothing
    // and limit(1) gives " limit 1".
    EXPECT_EQ("select " + d.top(1) + "Codigo from T" + d.limit(1), "select Codigo from T limit 1");
    // The same millisecond value, this time as SQLite's busy timeout.
    EXPECT_EQ(d.lockTimeout(2000), "PRAGMA busy_timeout = 2000");
    EXPECT_EQ(d.unicodeParameter(), "?");
    // There is no cast and no byte conversion: the text is bound as a string.
    EXPECT_EQ(d.unicodeValue(QStringLiteral("ał")), QVariant(QStringLiteral("ał")));
    // Both sides are right-trimmed and compared regardless of case, whereas the SQL Server text is
    // a bare equality.
    EXPECT_EQ(d.textEquals("Codigo"), "rtrim(Codigo) = rtrim(?) collate nocase");
    // A long text is sought as it stands: no key to add.
    const TextKey key{"Ficheiros", "Nome", "varchar(4000)", "ChaveNome", "IX_Ficheiros_ChaveNome"};
    EXPECT_EQ(d.addTextKey(key), "");
    EXPECT_EQ(d.indexTextKey(key), "");
    // With no checksum column there is a single ?, so one value is bound (next line).
    EXPECT_EQ(d.textKeyEquals(key), "Nome = ?");
    EXPECT_EQ(d.textKeyValues(QStringLiteral("a")), QVariantList({QStringLiteral("a")}));
}

// Only the two exact names shown map to a known type; any other name, the empty one included,
// falls to OtherOdbc.
TEST(DbDialect, TypeFollowsTheReportedDbmsName) {
    EXPECT_EQ(databaseTypeFromDbmsName("Microsoft SQL Server"), DatabaseType::SqlServer);
    EXPECT_EQ(databaseTypeFromDbmsName("SQLite"), DatabaseType::Sqlite);
    EXPECT_EQ(databaseTypeFromDbmsName("PostgreSQL"), DatabaseType::OtherOdbc);
    EXPECT_EQ(databaseTypeFromDbmsName(""), DatabaseType::OtherOdbc);
}

// Each row gives a SQL state, the driver's native number and the number reported. The six listed
// states map to fixed numbers whatever the native one; 08001, 08S01 and HYT00 share one. A state
// outside the table, the empty one too, passes the native number through.
TEST(DbErrors, SqlStatesMapToTheReporterNumbers) {
    struct Case {
        const char *state;
        int native;
        int number;
    };
    const Case cases[] = {
        {"28000", 18456, -2147217843}, // login failed
        {"08001", 20009, -2147467259}, // cannot connect
        {"08S01", 0, -2147467259},     // link lost
        {"HYT00", 0, -2147467259},     // time-out
        {"42S02", 208, -2147217865},   // missing object
        {"42000", 102, -2147217900},   // syntax
        {"23000", 2627, 2627},         // others pass their native number
        {"", 19, 19},
    };
    // The state is streamed into the failure message, so a failing row names itself.
    for (const Case &c : cases)
        EXPECT_EQ(mapErrorNumber(c.state, c.native), c.number) << c.state;
}

// The state is read from the result code and the message together. The three code-1 rows share a
// code but differ by message, and a message that matches nothing yields the empty state.
TEST(DbErrors, SqliteFailuresReadAsSqlStates) {
    struct Case {
        int code;
        const char *message;
        const char *state;
    };
    const Case cases[] = {
        {1, "no such table: X", "42S02"},
        {1, "near \"selec\": syntax error", "42000"},
        {1, "no such column: Y", ""},
        {5, "database is locked", "HYT00"},
        {14, "unable to open database file", "08001"},
        {26, "file is not a database", "08001"},
        {19, "UNIQUE constraint failed", ""},
        // The disk failed (SQLITE_IOERR_WRITE, SQLITE_IOERR_FSYNC, SQLITE_FULL).
        {10 | (3 << 8), "disk I/O error", "58030"},
        {10 | (4 << 8), "disk I/O error", "58030"},
        {13, "database or disk is full", "58030"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sqliteSqlState(c.code, c.message), QString::fromLatin1(c.state)) << c.message;
    // Said as the disk's failure, not as a refusal.
    EXPECT_EQ(conditionOf(QStringLiteral("58030")), errors::DatabaseCondition::DiskFailed);
    // The description is the Portuguese text for the condition, followed by the driver's message
    // in brackets.
    EXPECT_EQ(
        DatabaseError::fromDriver(10, QStringLiteral("disk I/O error"), QStringLiteral("58030"), 10).description(),
        QStringLiteral("O disco da base de dados falhou (disk I/O error)"));
}

// parseColumnType returns an optional holding name, length, scale and nullable; ASSERT_TRUE stops
// the test before an empty result is dereferenced.
TEST(DbColumnTypes, TypeTextsAreRead) {
    auto t = parseColumnType("varchar (14) null");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, "varchar");
    EXPECT_EQ(t->length, 14);
    EXPECT_TRUE(t->nullable);
    // Brackets around the name are dropped, and NOT NULL is read regardless of case. For numeric,
    // the precision goes in length and the decimals in scale.
    t = parseColumnType("[numeric](18, 2) NOT NULL");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, "numeric");
    EXPECT_EQ(t->length, 18);
    EXPECT_EQ(t->scale, 2);
    EXPECT_FALSE(t->nullable);
    // A length of max is read as 0.
    t = parseColumnType("NVARCHAR(max)");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->length, 0);
    // A type text with no name does not parse, so the optional is empty.
    EXPECT_FALSE(parseColumnType("(14)"));
}

// coversType asks whether the current column already takes every value of the wanted type;
// narrowsType asks whether the wanted type is smaller in some respect. Per the comments, the rows
// with both false are the ones widened, and covers false with narrows true is the refused case.
TEST(DbColumnTypes, WideningNeverNarrows) {
    struct Case {
        const char *current;
        const char *wanted;
        bool covers;
        bool narrows;
    };
    // Allowing nulls counts as wider, so a not-null column does not cover a nullable request. More
    // decimals at the same precision are not covered, and int against varchar are of different
    // families, so neither holds.
    const Case cases[] = {
        {"varchar(14) null", "varchar (14) null", true, false},
        {"varchar(20) null", "varchar (14) null", true, true},   // wider already: left alone
        {"varchar(10) null", "varchar (14) null", false, false}, // widened
        {"varchar(max) null", "varchar (14) null", true, true},
        {"text null", "varchar (14) null", true, true},
        {"nvarchar(20) null", "varchar (14) null", true, true},
        {"varchar(20) null", "nvarchar (14) null", false, true}, // other family, shorter: refused
        {"varchar(10) null", "nvarchar (14) null", false, false},
        {"varchar(14) not null", "varchar (14) null", false, false}, // allowing nulls widens
        {"varchar(14) null", "varchar (14) not null", true, false},
        {"int null", "int null", true, false},
        {"numeric(18,2) null", "numeric (18,4) null", false, false},
        {"numeric(18,4) null", "numeric (18,2) null", true, true},
        {"int null", "varchar (10) null", false, false},
    };
    // Both texts must parse before the pair is compared; the failure message shows the current and
    // wanted texts.
    for (const Case &c : cases) {
        const auto current = parseColumnType(c.current);
        const auto wanted = parseColumnType(c.wanted);
        ASSERT_TRUE(current && wanted) << c.current;
        EXPECT_EQ(coversType(*current, *wanted), c.covers) << c.current << " <- " << c.wanted;
        EXPECT_EQ(narrowsType(*current, *wanted), c.narrows) << c.current << " <- " << c.wanted;
    }
}

// Rows here are the five QVariants a catalogue row gives, rather than a type text, so the
// catalogue reading must agree with parseColumnType on covering and narrowing.
TEST(DbColumnTypes, CatalogueRowsOfNumbersCarryPrecisionAndScale) {
    // Rows as INFORMATION_SCHEMA.COLUMNS gives them: a number has no
    // character length, only a precision and a scale.
    struct Case {
        const char *what;
        QVariant type, charLength, nullable, precision, scale;
        const char *wanted;
        bool covers;
        bool narrows;
    };
    // A default QVariant stands for the catalogue's NULL.
    const QVariant null;
    // A character length of -1 is what the catalogue reports for a max length, and it must read as
    // covering varchar(20), as varchar(max) did above.
    const Case cases[] = {
        {"numeric widened", "numeric", null, "YES", 10, 2, "numeric (18,4) null", false, false},
        {"numeric already wider", "numeric", null, "YES", 18, 4, "numeric (10,2) null", true, true},
        {"numeric as asked", "decimal", null, "YES", 18, 4, "decimal (18,4) null", true, false},
        {"fewer decimals asked", "numeric", null, "YES", 18, 4, "numeric (18,2) null", true, true},
        {"whole number", "int", null, "NO", 10, 0, "int not null", true, false},
        {"text keeps its length", "varchar", 14, "YES", null, null, "varchar (20) null", false, false},
        {"text wider already", "varchar", -1, "YES", null, null, "varchar (20) null", true, true},
    };
    for (const Case &c : cases) {
        // columnTypeFromRow is static and needs no connection.
        const ColumnType current = Dialect::columnTypeFromRow(c.type, c.charLength, c.nullable, c.precision, c.scale);
        const auto wanted = parseColumnType(c.wanted);
        ASSERT_TRUE(wanted) << c.what;
        EXPECT_EQ(coversType(current, *wanted), c.covers) << c.what;
        EXPECT_EQ(narrowsType(current, *wanted), c.narrows) << c.what;
    }
    // The precision goes in length, as parseColumnType does for "(18, 2)"; "NO" reads as not
    // nullable.
    const ColumnType read = Dialect::columnTypeFromRow("numeric", null, "NO", 12, 3);
    EXPECT_EQ(read.name, "numeric");
    EXPECT_EQ(read.length, 12);
    EXPECT_EQ(read.scale, 3);
    EXPECT_FALSE(read.nullable);
}

// Passing names begin with a letter or underscore, followed by letters, digits or underscores.
// Spaces, punctuation, brackets, quotes, a leading digit, the empty name and non-ASCII letters are
// all refused.
TEST(DbIdentifiers, OnlyPlainNamesPass) {
    for (const char *ok : {"ClientesBVX", "_x", "Num_Registo2", "a"})
        EXPECT_TRUE(isIdentifier(ok)) << ok;
    for (const char *bad : {"", "1abc", "a b", "a;drop", "[a]", "a.b", "a'--", "ção"})
        EXPECT_FALSE(isIdentifier(QString::fromUtf8(bad))) << bad;
    // A name of 129 characters is refused, even though each character is allowed.
    EXPECT_FALSE(isIdentifier(QString(129, u'a')));
    // checkedIdentifier throws zp::Error where isIdentifier would return false.
    EXPECT_THROW(checkedIdentifier("x y"), zp::Error);
}
