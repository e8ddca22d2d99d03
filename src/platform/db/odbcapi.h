#pragma once
// The few ODBC calls QODBC does not make for us, resolved at run time from the
// driver manager that the QODBC plugin has loaded (so nothing links to it).
// Internal to platform/db.

#include <QString>
#include <QVariant>

namespace zp::db::odbc {

// The DBMS name of an open connection handle ("" when unknown).
QString dbmsName(const QVariant &connectionHandle);

// The file name the driver of an open connection handle reports of itself
// (SQL_DRIVER_NAME; "" when unknown).
QString driverName(const QVariant &connectionHandle);

// Sets the query time-out of a statement handle; false when it could not.
bool setQueryTimeout(const QVariant &statementHandle, int seconds);

// The SQLSTATE and native number of the first diagnostic record of a
// statement handle; false when there is none.
bool statementDiagnostic(const QVariant &statementHandle, QString &sqlState, int &nativeError);

// True when column (from 0) of a statement's result holds text of any
// character type.
bool isTextColumn(const QVariant &statementHandle, int column);

// Reads column (from 0) of the current row as UTF-16 text, in pieces until
// its end, so that no converting driver can leave its length unknown; false
// when the driver refuses.
bool readText(const QVariant &statementHandle, int column, QString &text, bool &isNull);

// True when the driver manager pools connections ("[ODBC] Pooling" in its
// drivers' settings, as it reads it when the environment is made).
bool poolingOn();

// Ends the driver's own session of an open connection handle, under the
// driver manager: the server ends the session (and rolls back its
// transaction), and the driver reports the connection dead, so the pool
// drops it instead of handing it out again. Every statement of the handle
// must be freed first; the handle is then only to be disconnected. False
// when the driver or its function cannot be found.
bool endDriverSession(const QVariant &connectionHandle);

// A value of the data sources' ("ODBC.INI", user then system) or the
// drivers' ("ODBCINST.INI") settings, read through the driver manager's
// installer library; "" when absent or when that library is missing.
QString profileString(const QString &section, const QString &key, const char *file);

} // namespace zp::db::odbc
