#pragma once
// The few ODBC calls QODBC does not make for us, resolved at run time from the
// driver manager that the QODBC plugin has loaded (so nothing links to it).
// Internal to platform/db.

#include <QString>
#include <QVariant>

namespace zp::db::odbc {

// The DBMS name of an open connection handle ("" when unknown).
QString dbmsName(const QVariant &connectionHandle);

// Sets the query time-out of a statement handle; false when it could not.
bool setQueryTimeout(const QVariant &statementHandle, int seconds);

// The SQLSTATE and native number of the first diagnostic record of a
// statement handle; false when there is none.
bool statementDiagnostic(const QVariant &statementHandle, QString &sqlState, int &nativeError);

} // namespace zp::db::odbc
