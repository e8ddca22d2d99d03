/*
 * Builds each database's SQL fragments and catalogue queries behind the Dialect interface, and
 * reads and compares column types. Three stateless dialect objects (SQL Server, SQLite, any other
 * ODBC source) live as function-local statics handed out by dialectFor, and
 * databaseTypeFromDbmsName picks which one from the name a driver reports. A fragment a database
 * has no form for comes back as an empty string, so callers must test for it before running it.
 * Column types are parsed from declaration text or catalogue rows into ColumnType, where a length
 * of 0 means unbounded, and coversType and narrowsType compare a column as it stands with the one
 * wanted.
 */
#include "platform/db/dialect.h"

#include <QByteArray>
#include <QRegularExpression>
#include <climits>

namespace zp::db {

namespace {

// Doubles every closing delimiter inside the name, then wraps it, so the name cannot end the
// quoting early. Example: a]b with [ and ] gives [a]]b]; a"b with double quotes gives "a""b".
QString quoted(const QString &name, QChar open, QChar close) {
    QString inner = name;
    inner.replace(close, QString(2, close));
    return open + inner + close;
}

// SQL Server: the T-SQL of the network's database.
class SqlServerDialect final : public Dialect {
public:
    DatabaseType type() const override { return DatabaseType::SqlServer; }
    QString name() const override { return QStringLiteral("SQL Server"); }
    // Spaces on both sides so it can be pasted straight after a table name; the other dialects
    // return a single space so the same concatenation still reads.
    QString noLock() const override { return QStringLiteral(" with (nolock) "); }
    QString identityColumn() const override {
        return QStringLiteral("numeric(18, 0) IDENTITY (1, 1) NOT NULL PRIMARY KEY");
    }
    QString aliased(const QString &expression, const QString &alias) const override {
        // T-SQL's "alias = expression" form: aliased("count(*)", "n") gives n=count(*), where the
        // other dialects give count(*) as n.
        return alias + u'=' + expression;
    }
    QString concatOperator() const override { return QStringLiteral("+"); }
    // Each dialect gives only one of top and limit a text, so a caller can place both: top right
    // after SELECT, limit at the end. top(5) gives "top 5 " with its trailing space.
    QString top(int n) const override { return QStringLiteral("top %1 ").arg(n); }
    QString limit(int) const override { return QString(); }
    QString currentDateTime() const override { return QStringLiteral("getdate()"); }
    QString quoteIdentifier(const QString &name) const override { return quoted(name, u'[', u']'); }
    QString textEquals(const QString &column) const override { return column + QStringLiteral(" = ?"); }
    QString addColumn(const QString &table, const QString &column, const QString &typeText) const override {
        return QStringLiteral(" Alter Table ") + table + QStringLiteral(" add ") + column + u' ' + typeText;
    }
    QString alterColumn(const QString &table, const QString &column, const QString &typeText) const override {
        return QStringLiteral(" alter table ") + table + QStringLiteral(" ALTER COLUMN ") + column + u' ' + typeText;
    }
    // One bound parameter, the table name; the procedure's rows answer whether the table exists.
    QString tableExists() const override { return QStringLiteral("exec sp_tables @table_name = ?"); }
    QString columnInfo() const override {
        return QStringLiteral("select DATA_TYPE as type_name, CHARACTER_MAXIMUM_LENGTH as char_length, "
                              "IS_NULLABLE as nullable, NUMERIC_PRECISION as num_precision, "
                              "NUMERIC_SCALE as num_scale from INFORMATION_SCHEMA.COLUMNS "
                              "where TABLE_NAME = ? and COLUMN_NAME = ?");
    }
    // Readable without the securityadmin role that sp_helplogins needs.
    QString loginExists() const override {
        return QStringLiteral("select name from sys.server_principals where name = ?");
    }
    QString detachDatabase() const override { return QStringLiteral("exec sp_detach_db @dbname = ?"); }
    QString lockTimeout(int milliseconds) const override {
        // Zero or a negative wait becomes -1, which SQL Server reads as waiting without limit;
        // 3000 gives "SET LOCK_TIMEOUT 3000".
        return QStringLiteral("SET LOCK_TIMEOUT %1").arg(milliseconds > 0 ? milliseconds : -1);
    }
    // @@IDENTITY is the session's last identity value in any scope, so one made by a trigger on
    // the inserted table counts too.
    QString lastIdentity() const override { return QStringLiteral("select @@IDENTITY"); }
    QString tableColumns() const override { return QStringLiteral("exec sp_columns @table_name = ?"); }
    QString tableIndexes() const override { return QStringLiteral("exec sp_helpindex @objname = ?"); }
    // FreeTDS's "text size" would cut text, image and (max) values silently.
    QString longValueSetup() const override { return QStringLiteral("SET TEXTSIZE 2147483647"); }
    // Bytes cast on the server: a varchar parameter would pass through the
    // database's code page, which may not hold the text.
    QString unicodeParameter() const override { return QStringLiteral("cast(? as nvarchar(max))"); }
    // The text as UTF-16 little-endian bytes, two per QChar with the low byte first, to be cast
    // back on the server by unicodeParameter. Example: "A" (0x0041) gives the bytes 41 00.
    QVariant unicodeValue(const QString &text) const override {
        QByteArray bytes;
        bytes.reserve(text.size() * 2);
        for (const QChar c : text)
            bytes.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        return bytes;
    }
    QString updateFirstRow(const QString &table, const QString &column, const QString &condition) const override {
        // TOP (1) limits the update to one matching row; without an ORDER BY, which row is not
        // fixed.
        return QStringLiteral("UPDATE TOP (1) ") + table + QStringLiteral(" SET ") + column +
               QStringLiteral(" = ? WHERE ") + condition;
    }
    // A checksum follows the column's collation: values equal under "=" get
    // the same key. The condition names the key's expression, which the
    // server matches to the indexed column.
    QString addTextKey(const TextKey &key) const override {
        // Adds a persisted computed column holding the checksum of the text column. Example: table
        // T, key K, column C gives "alter table T add K as checksum(C) persisted".
        return QStringLiteral("alter table ") + key.table + QStringLiteral(" add ") + key.key +
               QStringLiteral(" as checksum(") + key.column + QStringLiteral(") persisted");
    }
    QString indexTextKey(const TextKey &key) const override {
        return QStringLiteral("create index ") + key.index + QStringLiteral(" on ") + key.table + u'(' + key.key + u')';
    }
    QString textKeyEquals(const TextKey &key) const override {
        // Two placeholders: the checksum test lets the index on the key narrow the rows (the value
        // cast to the column's type so its checksum is computed as the column's is), and the plain
        // equality drops checksum collisions; textKeyValues therefore binds the value twice.
        return QStringLiteral("checksum(") + key.column + QStringLiteral(") = checksum(cast(? as ") + key.type +
               QStringLiteral(")) and ") + key.column + QStringLiteral(" = ?");
    }
    QVariantList textKeyValues(const QVariant &value) const override { return {value, value}; }
    QString indexExists() const override {
        // object_id(?) turns the bound table name into the id sys.indexes is keyed by.
        return QStringLiteral("select name from sys.indexes where object_id = object_id(?) and name = ?");
    }
};

// SQLite: untyped columns, catalogue in sqlite_master and pragma_table_info.
class SqliteDialect final : public Dialect {
public:
    DatabaseType type() const override { return DatabaseType::Sqlite; }
    QString name() const override { return QStringLiteral("SQLite"); }
    QString noLock() const override { return QStringLiteral(" "); }
    QString identityColumn() const override { return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"); }
    QString aliased(const QString &expression, const QString &alias) const override {
        return expression + QStringLiteral(" as ") + alias;
    }
    QString concatOperator() const override { return QStringLiteral("||"); }
    QString top(int) const override { return QString(); }
    // limit(5) gives " limit 5", appended after the rest of the statement.
    QString limit(int n) const override { return QStringLiteral(" limit %1").arg(n); }
    // The local date and time, not UTC.
    QString currentDateTime() const override { return QStringLiteral("datetime('now','localtime')"); }
    QString quoteIdentifier(const QString &name) const override { return quoted(name, u'"', u'"'); }
    QString textEquals(const QString &column) const override {
        // Both sides stripped of trailing spaces and compared with NOCASE, which folds ASCII
        // letters only; "Abc  " matches "abc".
        return QStringLiteral("rtrim(") + column + QStringLiteral(") = rtrim(?) collate nocase");
    }
    QString addColumn(const QString &table, const QString &column, const QString &typeText) const override {
        return QStringLiteral(" Alter Table ") + table + QStringLiteral(" add ") + column + u' ' + typeText;
    }
    // Columns take values of any length: nothing to widen.
    QString alterColumn(const QString &, const QString &, const QString &) const override { return QString(); }
    QString tableExists() const override {
        return QStringLiteral("select name from sqlite_master where type in ('table','view') "
                              "and name = ? collate nocase");
    }
    QString columnInfo() const override {
        // Shaped like the INFORMATION_SCHEMA row of the other dialects: length, precision and
        // scale come back null and the notnull flag as YES or NO, so columnTypeFromRow reads all
        // three alike.
        return QStringLiteral("select type as type_name, null as char_length, "
                              "case when \"notnull\" = 0 then 'YES' else 'NO' end as nullable, "
                              "null as num_precision, null as num_scale "
                              "from pragma_table_info(?) where name = ? collate nocase");
    }
    QString loginExists() const override { return QString(); }
    QString detachDatabase() const override { return QStringLiteral("DETACH DATABASE ?"); }
    QString lockTimeout(int milliseconds) const override {
        return QStringLiteral("PRAGMA busy_timeout = %1").arg(milliseconds > 0 ? milliseconds : INT_MAX);
    }
    QString lastIdentity() const override { return QStringLiteral("select last_insert_rowid()"); }
    QString tableColumns() const override {
        // Same column names as sp_columns returns, NULLABLE as 1 or 0, in declaration order.
        return QStringLiteral("select name as COLUMN_NAME, type as TYPE_NAME, null as PRECISION, null as SCALE, "
                              "case when \"notnull\" = 0 then 1 else 0 end as NULLABLE "
                              "from pragma_table_info(?) order by cid");
    }
    // As sp_helpindex lists them: unique and clustered in the description,
    // keys joined by ", " in key order; the rowid key has no index.
    QString tableIndexes() const override {
        // origin 'pk' marks the index SQLite makes for a PRIMARY KEY, left out here; the inner
        // select orders keys by seqno before group_concat joins them.
        return QStringLiteral(
            "select il.name as index_name, "
            "case when il.\"unique\" then 'nonclustered, unique located on PRIMARY' "
            "else 'nonclustered located on PRIMARY' end as index_description, "
            "(select group_concat(k.name, ', ') from (select ii.name from pragma_index_info(il.name) ii "
            "order by ii.seqno) k) as index_keys "
            "from pragma_index_list(?) il where il.origin <> 'pk' order by il.name");
    }
    QString longValueSetup() const override { return QString(); }
    QString unicodeParameter() const override { return QStringLiteral("?"); }
    QVariant unicodeValue(const QString &text) const override { return text; }
    QString updateFirstRow(const QString &table, const QString &column, const QString &condition) const override {
        // Picks one matching row's rowid with a LIMIT 1 subselect and updates only that row.
        // Example: table T, column C, condition "k = ?" gives "UPDATE T SET C = ? WHERE rowid =
        // (SELECT rowid FROM T WHERE k = ? LIMIT 1)": the new value binds before the condition's
        // values.
        return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + column +
               QStringLiteral(" = ? WHERE rowid = (SELECT rowid FROM ") + table + QStringLiteral(" WHERE ") +
               condition + QStringLiteral(" LIMIT 1)");
    }
    QString addTextKey(const TextKey &) const override { return QString(); }
    QString indexTextKey(const TextKey &) const override { return QString(); }
    // No key column here, so a text key is a plain equality with one bound value.
    QString textKeyEquals(const TextKey &key) const override { return key.column + QStringLiteral(" = ?"); }
    QVariantList textKeyValues(const QVariant &value) const override { return {value}; }
    QString indexExists() const override {
        return QStringLiteral("select name from sqlite_master where type = 'index' and tbl_name = ? and name = ?");
    }
};

// Any other ODBC source: standard SQL and the INFORMATION_SCHEMA views.
class OtherOdbcDialect final : public Dialect {
public:
    DatabaseType type() const override { return DatabaseType::OtherOdbc; }
    QString name() const override { return QStringLiteral("ODBC"); }
    QString noLock() const override { return QStringLiteral(" "); }
    QString identityColumn() const override {
        return QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    }
    QString aliased(const QString &expression, const QString &alias) const override {
        return expression + QStringLiteral(" as ") + alias;
    }
    QString concatOperator() const override { return QStringLiteral("||"); }
    QString top(int) const override { return QString(); }
    // The standard row limit; fetch_first(3) style text " fetch first 3 rows only" goes at the
    // end.
    QString limit(int n) const override { return QStringLiteral(" fetch first %1 rows only").arg(n); }
    QString currentDateTime() const override { return QStringLiteral("CURRENT_TIMESTAMP"); }
    QString quoteIdentifier(const QString &name) const override { return quoted(name, u'"', u'"'); }
    QString textEquals(const QString &column) const override {
        // Case and trailing spaces ignored on both sides through upper and rtrim.
        return QStringLiteral("upper(rtrim(") + column + QStringLiteral(")) = upper(rtrim(?))");
    }
    QString addColumn(const QString &table, const QString &column, const QString &typeText) const override {
        return QStringLiteral(" Alter Table ") + table + QStringLiteral(" add ") + column + u' ' + typeText;
    }
    QString alterColumn(const QString &table, const QString &column, const QString &typeText) const override {
        return QStringLiteral(" alter table ") + table + QStringLiteral(" ALTER COLUMN ") + column + u' ' + typeText;
    }
    QString tableExists() const override {
        return QStringLiteral("select TABLE_NAME from INFORMATION_SCHEMA.TABLES where TABLE_NAME = ?");
    }
    QString columnInfo() const override {
        return QStringLiteral("select DATA_TYPE as type_name, CHARACTER_MAXIMUM_LENGTH as char_length, "
                              "IS_NULLABLE as nullable, NUMERIC_PRECISION as num_precision, "
                              "NUMERIC_SCALE as num_scale from INFORMATION_SCHEMA.COLUMNS "
                              "where TABLE_NAME = ? and COLUMN_NAME = ?");
    }
    QString loginExists() const override { return QString(); }
    QString detachDatabase() const override { return QString(); }
    // An empty text: this dialect has no lock wait statement to run.
    QString lockTimeout(int) const override { return QString(); }
    QString lastIdentity() const override { return QString(); }
    QString tableColumns() const override {
        return QStringLiteral("select COLUMN_NAME, DATA_TYPE as TYPE_NAME, "
                              "coalesce(CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION) as PRECISION, "
                              "NUMERIC_SCALE as SCALE, case when IS_NULLABLE = 'YES' then 1 else 0 end as NULLABLE "
                              "from INFORMATION_SCHEMA.COLUMNS where TABLE_NAME = ? order by ORDINAL_POSITION");
    }
    QString tableIndexes() const override { return QString(); }
    QString longValueSetup() const override { return QString(); }
    QString unicodeParameter() const override { return QStringLiteral("?"); }
    QVariant unicodeValue(const QString &text) const override { return text; }
    // Empty: no first-row update form is offered for this dialect.
    QString updateFirstRow(const QString &, const QString &, const QString &) const override { return QString(); }
    QString addTextKey(const TextKey &) const override { return QString(); }
    QString indexTextKey(const TextKey &) const override { return QString(); }
    QString textKeyEquals(const TextKey &key) const override { return key.column + QStringLiteral(" = ?"); }
    QVariantList textKeyValues(const QVariant &value) const override { return {value}; }
    QString indexExists() const override { return QString(); }
};

bool isTextFamily(const QString &name) {
    // Matched exactly against the lower-cased name parseColumnType produces.
    static const QStringList kText{QStringLiteral("char"),      QStringLiteral("varchar"), QStringLiteral("nchar"),
                                   QStringLiteral("nvarchar"),  QStringLiteral("text"),    QStringLiteral("ntext"),
                                   QStringLiteral("character"), QStringLiteral("clob")};
    return kText.contains(name);
}

// Only meaningful after isTextFamily, where a leading n marks nchar, nvarchar and ntext; on its
// own a name such as numeric would pass.
bool isUnicodeText(const QString &name) { return name.startsWith(u'n'); }

bool isUnboundedText(const ColumnType &t) {
    // Unbounded when the length is 0 ((max) or a catalogue's -1) or the type is one of the long
    // text types, whatever length they carry.
    return t.length == 0 || t.name == QLatin1String("text") || t.name == QLatin1String("ntext") ||
           t.name == QLatin1String("clob");
}

} // namespace

// Built once on first call; the last return covers a value outside the enumeration.
const Dialect &dialectFor(DatabaseType type) {
    static const SqlServerDialect sqlServer;
    static const SqliteDialect sqlite;
    static const OtherOdbcDialect other;
    switch (type) {
    case DatabaseType::SqlServer: return sqlServer;
    case DatabaseType::Sqlite: return sqlite;
    case DatabaseType::OtherOdbc: return other;
    }
    return other;
}

DatabaseType databaseTypeFromDbmsName(const QString &dbmsName) {
    // SQLite is tried first; both tests are case-blind substring matches, and any other name falls
    // to OtherOdbc.
    if (dbmsName.contains(QLatin1String("SQLite"), Qt::CaseInsensitive))
        return DatabaseType::Sqlite;
    if (dbmsName.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive))
        return DatabaseType::SqlServer;
    return DatabaseType::OtherOdbc;
}

// Brackets are dropped first. Example: "[nvarchar](max) NOT NULL" gives name nvarchar, length 0,
// not nullable; "decimal(18, 2)" gives length 18, scale 2. No parentheses leaves length and scale
// as ColumnType defaults; text not starting with a name gives nullopt.
std::optional<ColumnType> parseColumnType(const QString &typeText) {
    QString text = typeText;
    text.remove(u'[').remove(u']');
    static const QRegularExpression re(
        QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*(?:\\(\\s*(max|\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    ColumnType t;
    t.name = m.captured(1).toLower();
    if (m.capturedLength(2) > 0)
        t.length = m.captured(2).compare(QLatin1String("max"), Qt::CaseInsensitive) == 0 ? 0 : m.captured(2).toInt();
    if (m.capturedLength(3) > 0)
        t.scale = m.captured(3).toInt();
    static const QRegularExpression notNull(QStringLiteral("\\bnot\\s+null\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    // NOT NULL is searched only in the text after the type, so a nullable column is any
    // declaration without it.
    t.nullable = !notNull.match(text, m.capturedEnd()).hasMatch();
    return t;
}

ColumnType catalogColumnType(const QVariant &typeName, const QVariant &precision, const QVariant &scale,
                             const QVariant &nullable) {
    // An unreadable type name yields a default ColumnType rather than failing.
    ColumnType t = parseColumnType(typeName.toString()).value_or(ColumnType{});
    if (!precision.isNull()) {
        const qint64 n = precision.toLongLong();
        // A precision of 0 or less, or INT_MAX and above, counts as unbounded: 2147483647 reported
        // for a (max) column becomes 0. Scale is -1 when absent.
        t.length = (n <= 0 || n >= INT_MAX) ? 0 : int(n);
        t.scale = scale.isNull() ? -1 : scale.toInt();
    }
    t.nullable = nullable.toInt() != 0;
    return t;
}

ColumnType Dialect::columnTypeFromRow(const QVariant &typeName, const QVariant &charLength, const QVariant &nullable) {
    ColumnType t = parseColumnType(typeName.toString()).value_or(ColumnType{});
    if (!charLength.isNull()) {
        const int n = charLength.toInt();
        // Any other negative length reads as unbounded too.
        t.length = n < 0 ? 0 : n; // -1: (max)
    }
    // Only "NO" makes the column not nullable; a null or any other text reads as nullable.
    t.nullable = nullable.toString().trimmed().compare(QLatin1String("NO"), Qt::CaseInsensitive) != 0;
    return t;
}

ColumnType Dialect::columnTypeFromRow(const QVariant &typeName, const QVariant &charLength, const QVariant &nullable,
                                      const QVariant &numericPrecision, const QVariant &numericScale) {
    ColumnType t = columnTypeFromRow(typeName, charLength, nullable);
    // Numbers: the catalogue's precision and scale, so that widening a
    // numeric column is told apart from narrowing it.
    if (charLength.isNull() && !numericPrecision.isNull())
        t.length = numericPrecision.toInt();
    if (!numericScale.isNull())
        t.scale = numericScale.toInt();
    return t;
}

// True when the existing column already holds everything the wanted type does. Example:
// varchar(50) wanted as nvarchar(20) fails on Unicode; nvarchar(max) covers any text; a NOT NULL
// column never covers a nullable wish.
bool coversType(const ColumnType &current, const ColumnType &wanted) {
    if (wanted.nullable && !current.nullable)
        return false;
    const bool currentText = isTextFamily(current.name);
    const bool wantedText = isTextFamily(wanted.name);
    if (currentText && wantedText) {
        if (isUnicodeText(wanted.name) && !isUnicodeText(current.name))
            return false;
        if (isUnboundedText(current))
            return true;
        if (isUnboundedText(wanted))
            return false;
        // A wanted text length left unset (negative) counts as 1: varchar(50) covers varchar.
        return current.length >= (wanted.length < 0 ? 1 : wanted.length);
    }
    if (current.name != wanted.name)
        return false;
    // For other types, lengths and scales are compared only when both are known (not negative).
    if (wanted.length >= 0 && current.length >= 0 && current.length < wanted.length)
        return false;
    if (wanted.scale >= 0 && current.scale >= 0 && current.scale < wanted.scale)
        return false;
    return true;
}

// True when turning the current column into the wanted one would lose room, nullability aside.
// Example: varchar(100) wanted as varchar(40) narrows; varchar(max) wanted as varchar(4000)
// narrows; a change of non-text type name does not.
bool narrowsType(const ColumnType &current, const ColumnType &wanted) {
    if (isTextFamily(current.name) && isTextFamily(wanted.name)) {
        if (isUnboundedText(current))
            return !isUnboundedText(wanted);
        if (isUnboundedText(wanted))
            return false;
        return (wanted.length < 0 ? 1 : wanted.length) < current.length;
    }
    if (current.name != wanted.name)
        return false;
    if (wanted.length >= 0 && current.length >= 0 && wanted.length < current.length)
        return true;
    return wanted.scale >= 0 && current.scale >= 0 && wanted.scale < current.scale;
}

} // namespace zp::db
