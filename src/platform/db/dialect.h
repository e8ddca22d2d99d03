#pragma once
// Everything that differs between the database types lives in one Dialect per
// type: table hints, identity columns, column changes, catalogue queries,
// logins, detaching, text comparison and a few functions. SQL Server keeps
// its T-SQL; SQLite gets the nearest equivalent; an empty text means the
// database type cannot do it (the caller returns its failure value).
//
// Every statement text takes its values as "?" placeholders; table and column
// names must already be checked (identifier.h).

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

namespace zp::db {

enum class DatabaseType { Sqlite, SqlServer, OtherOdbc };

// A column's type as the catalogue gives it, or as read from a type text such
// as "varchar (14) null".
struct ColumnType {
    QString name;    // lower case: "varchar", "int", "integer", "text"...
    int length = -1; // characters for text types, precision for numbers;
                     // -1 none or unknown; 0 = max
    int scale = -1;  // decimals of numeric/decimal; -1 none
    bool nullable = true;
};

// A text column too long to be an index key (SQL Server's key holds 900
// bytes), sought through a short key computed from it. Names already checked.
struct TextKey {
    QString table;  // "ControladorFicheiros"
    QString column; // the long column
    QString type;   // its type text, "varchar(4000)"
    QString key;    // the computed key column
    QString index;  // the index over the key
};

class Dialect {
public:
    virtual ~Dialect() = default;

    virtual DatabaseType type() const = 0;
    virtual QString name() const = 0;

    // Text placed after a table name in reads that must not wait for locks:
    // " with (nolock) " on SQL Server, " " elsewhere.
    virtual QString noLock() const = 0;
    // Type text of an identity key column (after the column's name).
    virtual QString identityColumn() const = 0;
    // A select-list item named alias: "alias=expression" (T-SQL) or
    // "expression as alias".
    virtual QString aliased(const QString &expression, const QString &alias) const = 0;
    // "+" or "||".
    virtual QString concatOperator() const = 0;
    // "top N " after SELECT / " limit N" at the end (one of them is empty).
    virtual QString top(int n) const = 0;
    virtual QString limit(int n) const = 0;
    // The current local date and time as an SQL expression.
    virtual QString currentDateTime() const = 0;
    // A name quoted as an identifier ("[x]" or "\"x\"").
    virtual QString quoteIdentifier(const QString &name) const = 0;
    // Condition "column equals ?" ignoring case and trailing blanks, as SQL
    // Server's default collation compares.
    virtual QString textEquals(const QString &column) const = 0;

    // Column changes. An empty alterColumn means the type cannot alter a
    // column in place (SQLite: columns are untyped, widening is a no-op).
    virtual QString addColumn(const QString &table, const QString &column, const QString &typeText) const = 0;
    virtual QString alterColumn(const QString &table, const QString &column, const QString &typeText) const = 0;

    // Catalogue queries.
    // One "?" (the table name); returns at least one row when a table or view
    // of that name exists.
    virtual QString tableExists() const = 0;
    // Two "?" (table, column); one row when the column exists, read with
    // columnTypeFromRow (columns type_name, char_length, nullable,
    // num_precision, num_scale).
    virtual QString columnInfo() const = 0;
    // One "?" (login); at least one row when the server knows it; "" when the
    // database type has no logins.
    virtual QString loginExists() const = 0;
    // One "?" (database name); "" when the database type cannot detach.
    virtual QString detachDatabase() const = 0;
    // A statement that makes a statement waiting for another connection's
    // lock give up after `milliseconds` (0: no limit); "" when the database
    // type leaves it to the driver's query time-out.
    virtual QString lockTimeout(int milliseconds) const = 0;
    // The statement that gives the identity value of the last insert.
    virtual QString lastIdentity() const = 0;

    // One "?" (the table name): the table's columns in order, with the
    // columns COLUMN_NAME, TYPE_NAME, PRECISION, SCALE and NULLABLE (1/0) of
    // the catalogue procedure; where PRECISION is null, TYPE_NAME holds the
    // declared type text ("varchar(50)"), read with catalogColumnType.
    virtual QString tableColumns() const = 0;
    // One "?" (the table name): one row per index, with the columns
    // index_name, index_description and index_keys ("A, B"); "" when the
    // database type cannot list them.
    virtual QString tableIndexes() const = 0;
    // A statement to run before reading long text or binary values, so that
    // no driver setting cuts them ("" when not needed).
    virtual QString longValueSetup() const = 0;
    // A "?" for a text bound into an nvarchar column whatever the database's
    // code page (SQL Server: the text travels as UTF-16 bytes, see
    // unicodeValue), and the value to bind to it.
    virtual QString unicodeParameter() const = 0;
    virtual QVariant unicodeValue(const QString &text) const = 0;
    // "Set column = ? on the first row matching condition": the value is the
    // first "?", the condition's own "?" follow. Names already checked and
    // quoted; "" when the database type cannot do it.
    virtual QString updateFirstRow(const QString &table, const QString &column, const QString &condition) const = 0;

    // A long text column's short key: the statement that adds the key
    // column and the one that indexes it ("" both where the type seeks the
    // column without one). The condition "column equals ?" that seeks the
    // key, true whether the key exists or not, as the column's own "="
    // compares; textKeyValues gives the values of its "?".
    virtual QString addTextKey(const TextKey &key) const = 0;
    virtual QString indexTextKey(const TextKey &key) const = 0;
    virtual QString textKeyEquals(const TextKey &key) const = 0;
    virtual QVariantList textKeyValues(const QVariant &value) const = 0;
    // Two "?" (table, index): one row when the table has an index of that
    // name; "" when the database type cannot tell.
    virtual QString indexExists() const = 0;

    // Reads a row of columnInfo() (columns type_name, char_length, nullable).
    static ColumnType columnTypeFromRow(const QVariant &typeName, const QVariant &charLength, const QVariant &nullable);
    // The same with the numeric precision and scale of the row (null for
    // other types, and on SQLite, where the type text holds them).
    static ColumnType columnTypeFromRow(const QVariant &typeName, const QVariant &charLength, const QVariant &nullable,
                                        const QVariant &numericPrecision, const QVariant &numericScale);
};

// A column row of tableColumns() as a type: PRECISION and SCALE when given,
// else the declared type text; a (max) or 2147483647 length reads as 0 (max).
ColumnType catalogColumnType(const QVariant &typeName, const QVariant &precision, const QVariant &scale,
                             const QVariant &nullable);

// The dialect of a database type (shared instances that live for the run).
const Dialect &dialectFor(DatabaseType type);

// The database type from a DBMS name reported by a driver ("SQLite",
// "Microsoft SQL Server", ...).
DatabaseType databaseTypeFromDbmsName(const QString &dbmsName);

// Reads a column type text ("varchar (14) null", "int not null",
// "nvarchar(max)"). Empty when the text holds no type name.
std::optional<ColumnType> parseColumnType(const QString &typeText);

// True when a column of type `current` already holds every value of
// `wanted`: same family and at least as long (text), or same name otherwise.
// Changing such a column would narrow it or do nothing.
bool coversType(const ColumnType &current, const ColumnType &wanted);

// True when changing a column of type `current` to `wanted` would make it
// shorter (fewer characters, digits or decimals) in the same family.
bool narrowsType(const ColumnType &current, const ColumnType &wanted);

} // namespace zp::db
