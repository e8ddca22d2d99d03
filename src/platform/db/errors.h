#pragma once
// Database failures as the error numbers the error reporter knows.
//
// One table maps the SQLSTATE of a failure to a number:
//   28000                 login failed      -> LoginFailed
//   08001, 08S01, HYT00   cannot connect    -> ConnectionFailed
//   42S02                 missing object    -> MissingObject
//   42000                 syntax            -> Syntax
// (58030, a disk that failed, passes the native number)
// any other state passes the driver's native number. SQLite gives no
// SQLSTATE; its result codes and messages are read into one first.
//
// A failure the driver reports is described in Portuguese by its condition
// (busy, login failed, unreachable, ...), the driver's own text after it.

#include "platform/error.h"

#include <QString>

class QSqlError;

namespace zp::db {

namespace errnum {
constexpr errors::Number LoginFailed = errors::LoginFailed;
constexpr errors::Number ConnectionFailed = errors::ConnectionFailed;
constexpr errors::Number MissingObject = errors::MissingObject;
constexpr errors::Number Syntax = errors::Syntax;
} // namespace errnum

// The error number for a SQLSTATE and native error number.
int mapErrorNumber(const QString &sqlState, int nativeError);

// The condition a SQLSTATE stands for (Refused for any state not told apart).
errors::DatabaseCondition conditionOf(const QString &sqlState);

// A database failure: the mapped number, the driver's description, and the
// SQLSTATE and native number it came from.
class DatabaseError : public zp::Error {
public:
    // A failure the program describes: the table's text, the addition after it.
    explicit DatabaseError(errors::Number number, const QString &addition = QString(),
                           const QString &sqlState = QString(), int nativeError = 0)
        : zp::Error(number, addition), m_sqlState(sqlState), m_nativeError(nativeError) {}
    // A number mapped from a SQLSTATE or the driver's native one, described by
    // the program; a number of the table reads the table's text first.
    DatabaseError(errors::OtherNumber number, const QString &description, const QString &sqlState, int nativeError)
        : zp::Error(number, description), m_sqlState(sqlState), m_nativeError(nativeError) {}
    // A failure the driver reported: its description is the condition's
    // Portuguese text with the driver's text (already scrubbed) after it.
    static DatabaseError fromDriver(int number, const QString &driverText, const QString &sqlState, int nativeError) {
        return DatabaseError(number, errors::withDetail(errors::description(conditionOf(sqlState)), driverText),
                             sqlState, nativeError, driverText);
    }
    // A driver's failure the program describes itself (the description),
    // keeping the driver's own text.
    static DatabaseError describedFromDriver(int number, const QString &description, const QString &driverText,
                                             const QString &sqlState, int nativeError) {
        return DatabaseError(number, description, sqlState, nativeError, driverText);
    }
    const QString &sqlState() const { return m_sqlState; }
    int nativeError() const { return m_nativeError; }
    // The driver's own text ("" for a failure the program describes itself).
    const QString &driverText() const { return m_driverText; }

private:
    DatabaseError(int number, const QString &description, const QString &sqlState, int nativeError,
                  const QString &driverText)
        : zp::Error(number, description, Text::AsDescribed),
          m_sqlState(sqlState),
          m_nativeError(nativeError),
          m_driverText(driverText) {}

    QString m_sqlState;
    int m_nativeError;
    QString m_driverText;
};

// The SQLSTATE an SQLite failure corresponds to ("" when none fits), from its
// result code and message; also used for the SQLite ODBC driver, which reports
// most failures as HY000.
QString sqliteSqlState(int resultCode, const QString &message);

} // namespace zp::db
