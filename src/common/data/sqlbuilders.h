#pragma once
// SQL text builders and commands of Tessun.
//
// InsertSQL/UpdateSQL write values into the statement text for callers that
// need the text itself: quotes doubled, numbers in the C locale, dates in a
// form the database reads whatever its language. The program's own code uses
// the bound forms (InsertStatement/UpdateStatement) instead.
//
// The lists are used from position 1: element 0 of ACampos and AValores is
// not read.

#include "platform/db/connection.h"
#include "platform/db/dialect.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace zp::data {

// A statement with "?" placeholders and the values bound to them, in order.
struct BoundStatement {
    QString sql;
    QVariantList values;
};

// A value as an SQL literal for the dialect: NULL, a C-locale number, a
// Currency with four decimals, -1/0 for a Boolean, a quoted text (quotes
// doubled) or date; an empty (invalid) date or date and time is NULL. Throws zp::Error 13 for any other kind, and 5 for
// a text holding NUL or a number that is not finite.
QString sqlLiteral(const QVariant &value, const db::Dialect &dialect);

// The null value that GetFieldValue gives back (valid, and isNull()).
QVariant nullValue();

} // namespace zp::data

namespace zp::Tessun {

// "INSERT INTO T (A,B) VALUES (5 , 'x' )". The table name is trimmed. A
// Boolean in AValores is rewritten there as -1 or 0. Lists of unequal length
// throw zp::Error 5; other kinds of value throw 13 (sqlLiteral). Dates follow
// the dialect (SQL Server's unless given).
QString InsertSQL(const QString &Tabela, const QStringList &ACampos, QVariantList &AValores,
                  const db::Dialect &dialect = db::dialectFor(db::DatabaseType::SqlServer));

// "UPDATE T SET A=5,B='x' where NumRegisto=3" (table untrimmed, sWhere after
// one blank). Same rules as InsertSQL.
QString UpdateSQL(const QString &Tabela, const QStringList &ACampos, QVariantList &AValores, const QString &sWhere,
                  const db::Dialect &dialect = db::dialectFor(db::DatabaseType::SqlServer));

// The bound forms: table and column names must be plain identifiers (zp::Error
// 5 otherwise); Booleans are bound as -1/0. sWhere is a program-constant
// condition text whose "?" take whereValues.
data::BoundStatement InsertStatement(const QString &Tabela, const QStringList &ACampos, QVariantList &AValores);
data::BoundStatement UpdateStatement(const QString &Tabela, const QStringList &ACampos, QVariantList &AValores,
                                     const QString &sWhere, const QVariantList &whereValues = {});

// Runs a statement that returns no rows; true when it ran. A failure shows a
// message box (error number, CR, description; the application's title) and
// gives false. The connection stays open either way.
bool RunSQL(db::Connection &Conn, const QString &strSQL, const QVariantList &values = {});

// The field strField of the first row of the query: an invalid QVariant
// (empty) when there is no row, data::nullValue() when the value is null or
// anything fails (bad query, missing column). Lets pending events run first.
QVariant GetFieldValue(db::Connection &connTemp, const QString &strSQL, const QString &strField,
                       const QVariantList &values = {});

} // namespace zp::Tessun
