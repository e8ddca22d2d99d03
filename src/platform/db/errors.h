#pragma once
// Database failures as the error numbers the error reporter knows.
//
// One table maps the SQLSTATE of a failure to a number:
//   28000                 login failed      -> LoginFailed
//   08001, 08S01, HYT00   cannot connect    -> ConnectionFailed
//   42S02                 missing object    -> MissingObject
//   42000                 syntax            -> Syntax
// any other state passes the driver's native number. SQLite gives no
// SQLSTATE; its result codes and messages are read into one first.

#include "platform/error.h"

#include <QString>

class QSqlError;

namespace zp::db {

namespace errnum {
constexpr int LoginFailed = -2147217843;      // 0x80040E4D
constexpr int ConnectionFailed = -2147467259; // 0x80004005
constexpr int MissingObject = -2147217865;    // 0x80040E37
constexpr int Syntax = -2147217900;           // 0x80040E14
} // namespace errnum

// The error number for a SQLSTATE and native error number.
int mapErrorNumber(const QString &sqlState, int nativeError);

// A database failure: the mapped number, the driver's description, and the
// SQLSTATE and native number it came from.
class DatabaseError : public zp::Error {
public:
    DatabaseError(int number, const QString &description, const QString &sqlState, int nativeError)
        : zp::Error(number, description), m_sqlState(sqlState), m_nativeError(nativeError) {}
    const QString &sqlState() const { return m_sqlState; }
    int nativeError() const { return m_nativeError; }

private:
    QString m_sqlState;
    int m_nativeError;
};

// The SQLSTATE an SQLite failure corresponds to ("" when none fits), from its
// result code and message; also used for the SQLite ODBC driver, which reports
// most failures as HY000.
QString sqliteSqlState(int resultCode, const QString &message);

} // namespace zp::db
