#pragma once
// CREATE TABLE and CREATE INDEX scripts of a table, in T-SQL, from the
// catalogue's rows (sp_columns / sp_helpindex on SQL Server, the pragma
// tables on SQLite). The builders are pure functions of those rows; the
// doubled blanks of the texts are part of the format and must stay. Names go
// inside [ ] with any "]" doubled; a table name that is not a plain
// identifier throws zp::Error (invalid argument), as the other builders do.

#include "platform/db/connection.h"

#include <QList>
#include <QString>

namespace zp::data {

// One row of the table's columns: the catalogue's type name and its
// precision and scale as text ("max" for a (max) column).
struct CatalogColumn {
    QString name;
    QString typeName;
    QString precision;
    QString scale;
    bool nullable = true;
};

// One row of the table's indexes.
struct CatalogIndex {
    QString name;
    QString keys;        // "A, B"
    QString description; // "nonclustered, unique located on PRIMARY"
};

// True for the four identity key names (ignoring case).
bool isKeyColumnName(const QString &name);

QString scriptTable(const QString &table, const QList<CatalogColumn> &columns);
QString scriptIndexes(const QString &table, const QList<CatalogIndex> &indexes);

// The catalogue's rows over a connection. The table name is bound; throws
// db::DatabaseError when the catalogue query fails.
QList<CatalogColumn> catalogColumns(db::Connection &conn, const QString &table);
QList<CatalogIndex> catalogIndexes(db::Connection &conn, const QString &table);

} // namespace zp::data

namespace zp::Gerex {

// The CREATE TABLE statement of the table; "" when the catalogue lists no
// column. Failures reach the caller (db::DatabaseError).
QString GetScripTABELA_str(db::Connection &connexas, const QString &strTabela);

// One CREATE INDEX line per index of the table, each ended by CR LF; "" when
// it has none. Failures reach the caller.
QString GetScripINDEXADOS_str(db::Connection &connexas, const QString &strTabela);

} // namespace zp::Gerex
